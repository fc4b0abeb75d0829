#include "room_ui/ChatEdit.h"

#include "config/IniManager.h"
#include "log/LogManager.h"
#include "room_ui/RoomContext.h"
#include "utils/TimeUtils.h"
#include "utils/Tools.h"
#include "widgets/RoomBox.h"
#include "widgets/Toast.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QUrl>

namespace {

struct MenuWord
{
    const char* word;
    const char* key;
};
const MenuWord kMenuWords[] = {
    {"Undo", QT_TRANSLATE_NOOP("ChatEdit", "#UNDO")},
    {"Redo", QT_TRANSLATE_NOOP("ChatEdit", "#REDO")},
    {"Select All", QT_TRANSLATE_NOOP("ChatEdit", "#SELECT_ALL")},
    {"Copy", QT_TRANSLATE_NOOP("ChatEdit", "#COPY")},
    {"Cut", QT_TRANSLATE_NOOP("ChatEdit", "#CUT")},
    {"Cu&t", QT_TRANSLATE_NOOP("ChatEdit", "#CUT")},
    {"Paste", QT_TRANSLATE_NOOP("ChatEdit", "#PASTE")},
    {"Delete", QT_TRANSLATE_NOOP("ChatEdit", "#DELETE")},
};

// The box names its pictures by the MD5 of their bytes.
bool IsPictureName(const QString& name)
{
    static const QRegularExpression digest(QStringLiteral("^[0-9a-fA-F]{32}$"));
    return digest.match(name).hasMatch();
}

} // namespace

ChatEdit::ChatEdit(const RoomContext* context, QWidget* parent) : QTextEdit(parent), m_context(context)
{
    setFrameShape(QFrame::NoFrame);
}

ChatEdit::~ChatEdit() = default;

QString ChatEdit::PictureFolder() const
{
    QString folder;
    IniManager::GetImageSaveFolder(m_context != nullptr ? m_context->GetCurrentUserUID() : 0, folder);
    return folder;
}

void ChatEdit::SetChatEnable(bool enable)
{
    // The rights are said again at every class state refresh (a re-entry
    // after a drop among them): only a change may touch what the user typed.
    if (enable != m_muted) {
        return;
    }
    if (enable) {
        clear();
        textCursor().insertFragment(m_draft);
        m_draft = QTextDocumentFragment();
        m_muted = false;
        setEnabled(true);
    } else {
        // The draft waits under the tip and comes back with the right to
        // chat; its pictures are files in the picture folder.
        m_draft = QTextDocumentFragment(document());
        setText(tr("#TIP_STUDENT_FORBID_TIP"));
        m_muted = true;
        setEnabled(false);
    }
}

void ChatEdit::GetEditValues(ChatEditValues& values) const
{
    const QString folder = PictureFolder();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid()) {
                continue;
            }
            const QTextCharFormat format = fragment.charFormat();
            if (format.isImageFormat()) {
                // Only the box's own pictures go out: those pasted as picture
                // data, dropped or shot, kept in the picture folder under
                // their MD5. A name from pasted markup (any path at all) is
                // not a picture the user chose.
                const QString name = format.toImageFormat().name();
                const QString path = folder + QStringLiteral("/") + name + QStringLiteral(".jpg");
                if (!IsPictureName(name) || !QFileInfo::exists(path)) {
                    QZ_LOG(LogLevel::Warning,
                           QStringLiteral("a picture not of the box left out: %1").arg(name.left(80)));
                    continue;
                }
                // Equal pictures side by side share one fragment, one character each.
                for (int i = 0; i < fragment.length(); ++i) {
                    auto piece = QSharedPointer<CHAT_EDIT_VALUE>::create();
                    piece->bImage = 1;
                    piece->strValue = path;
                    values.append(piece);
                }
                continue;
            }
            auto piece = QSharedPointer<CHAT_EDIT_VALUE>::create();
            piece->strValue = fragment.text();
            values.append(piece);
        }
    }
}

void ChatEdit::mousePressEvent(QMouseEvent* event)
{
    activateWindow();
    QTextEdit::mousePressEvent(event);
}

void ChatEdit::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu(event->globalPos());
    for (QAction* action : menu->actions()) {
        const QString original = action->text();
        QString text = original;
        for (const MenuWord& word : kMenuWords) {
            if (original.contains(QLatin1String(word.word), Qt::CaseInsensitive)) {
                text.replace(QLatin1String(word.word), tr(word.key));
            }
        }
        if (text.contains(QLatin1String("Unicode"))) {
            menu->removeAction(action);
            continue;
        }
        action->setText(text);
        action->setToolTip(text);
    }
    // No nested loop: the menu is the edit's child, goes with it, and
    // deletes itself once closed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void ChatEdit::dropEvent(QDropEvent* event)
{
    if (event->mimeData() != nullptr && canInsertFromMimeData(event->mimeData())) {
        insertFromMimeData(event->mimeData());
        event->acceptProposedAction();
    }
}

bool ChatEdit::canInsertFromMimeData(const QMimeData* source) const
{
    return source->hasImage() || source->hasUrls() || QTextEdit::canInsertFromMimeData(source);
}

void ChatEdit::insertFromMimeData(const QMimeData* source)
{
    const QString folder = PictureFolder() + QStringLiteral("/");
    if (source->hasImage()) {
        const QVariant data = source->imageData();
        if (data.userType() != QMetaType::QImage) {
            return;
        }
        const QImage image = data.value<QImage>();
        const QString temp = folder + QString::number(TimeUtils::GetInstance()->GetCurrentCRTMSecond()) +
                             QStringLiteral(".jpg");
        image.save(temp);
        const QString md5 = Tools::GetFileMd5Value(temp);
        if (md5.isEmpty()) {
            QZ_LOG(LogLevel::Warning, QStringLiteral("pasted picture not stored: %1").arg(temp));
            return;
        }
        Tools::Rename(temp, folder + md5 + QStringLiteral(".jpg"));
        InsertPicture(md5, image);
        return;
    }
    if (source->hasUrls()) {
        const QList<QByteArray> formats = QImageReader::supportedImageFormats();
        for (const QUrl& url : source->urls()) {
            const QString path = url.toLocalFile();
            if (path.isEmpty()) {
                continue;
            }
            if (formats.contains(QFileInfo(path).suffix().toLower().toLatin1())) {
                const QString md5 = Tools::GetFileMd5Value(path);
                if (md5.isEmpty()) {
                    continue;
                }
                const QString copy = folder + md5 + QStringLiteral(".jpg");
                Tools::CopyFileByPath(path, copy);
                InsertPicture(md5, QImage(copy));
                continue;
            }
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
                continue;
            }
            if (file.size() > kMaxTextFileBytes) {
                QZ_LOG(LogLevel::Warning, QStringLiteral("text file too large to insert: %1 (%2 bytes)")
                                              .arg(path)
                                              .arg(file.size()));
                Toast::showTip(tr("#TIP_FILE_TOO_LARGE"), 2000);
                continue;
            }
            textCursor().insertText(QString::fromUtf8(file.readAll()));
        }
        return;
    }
    QTextEdit::insertFromMimeData(source);
}

void ChatEdit::InsertPicture(const QString& md5, const QImage& image)
{
    const QUrl url(md5, QUrl::TolerantMode);
    if (image.isNull() || !url.isValid()) {
        return;
    }
    document()->addResource(QTextDocument::ImageResource, url, image);
    textCursor().insertImage(url.toString());
}
