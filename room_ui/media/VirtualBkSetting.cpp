/*
 * Builds a dialog with a scrolling flow of picture tiles, marks one as current and keeps the
 * choice in the ini settings. The constructor creates the flow layout before loading, because
 * loading adds the tiles to it and restores the saved mark. A click moves the mark, writes an
 * on/off flag and a picture path, and emits sigChangeBackground. The data provider's key decides
 * both the picture folder and the name the path is saved under.
 */
#include "room_ui/VirtualBkSetting.h"

#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "log/LogManager.h"
#include "utils/Tools.h"
#include "widgets/FlowLayout.h"
#include "widgets/SoundImageWidget.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

const char* const kOpenKey = "/VideoEffect/OpenVideoEffect";

// Asks for the key at each call, so a picture saved under one key is not found under another. The
// key "a_b" gives "/VideoEffect/a_b".
QString PictureKey()
{
    return QStringLiteral("/VideoEffect/") + DataProvider::GetInstance()->GetVirBkIniKey();
}

} // namespace

VirtualBkSetting::VirtualBkSetting(BackgroundRole role, QWidget* parent)
    : TemplateQZDialog(true, parent, false), m_teacher(role == BackgroundRole::Teacher)
{
    setObjectName(tr("VirtualBkSetting"));
    QString theme;
    Tools::ReadFile(QStringLiteral(":/qss/res/qss/theme.qss"), theme);
    setStyleSheet(theme);

    resize(400, 300);
    setWindowTitle(QCoreApplication::translate("VirtualBkSetting", "Form"));
    auto* rows = new QVBoxLayout(this);
    rows->setObjectName(QStringLiteral("verticalLayout"));
    auto* top = new QHBoxLayout;
    top->setObjectName(QStringLiteral("horizontalLayout"));
    const QMargins margins = top->contentsMargins();
    top->setContentsMargins(4, margins.top(), margins.right(), margins.bottom());
    auto* title = new QLabel(QCoreApplication::translate("VirtualBkSetting", "Virtual background"), this);
    title->setObjectName(QStringLiteral("m_pVBTitle"));
    title->setStyleSheet(
        QStringLiteral("#m_pVBTitle {\ncolor: "
                       "#333333;;\nfont-size:15px;\ntext-align:center;\nfont-family:Microsoft YaHei;\n}\n"));
    top->addWidget(title);
    top->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* close = new QPushButton(this);
    close->setObjectName(QStringLiteral("close_btn"));
    close->setMinimumSize(20, 20);
    close->setMaximumSize(20, 20);
    close->setBaseSize(20, 20);
    close->setStyleSheet(
        QStringLiteral("#close_btn {\nborder-image: "
                       "url(:/videoDecorate/res/image/videoDecorate/close.png);\nbackground: "
                       "transparent;\nborder: none;\n}\n"));
    top->addWidget(close);
    rows->addLayout(top);

    auto* container = new QFrame(this);
    container->setObjectName(QStringLiteral("m_pImgContainer"));
    container->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    container->setFrameShape(QFrame::NoFrame);
    container->setLineWidth(0);
    auto* containerRow = new QHBoxLayout(container);
    containerRow->setObjectName(QStringLiteral("horizontalLayout_2"));
    containerRow->setSpacing(0);
    containerRow->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(container);
    m_scroll->setObjectName(QStringLiteral("scrollArea"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setMouseTracking(false);
    m_scroll->setAttribute(Qt::WA_TabletTracking, false);
    m_scroll->setWidgetResizable(true);
    auto* contents = new QWidget();
    contents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
    contents->setGeometry(0, 0, 382, 254);
    m_scroll->setWidget(contents);
    containerRow->addWidget(m_scroll);
    rows->addWidget(container);

    // Overrides the width of 400 set above. Four tiles of 128 take 512 of the 576; a fifth would
    // need 640.
    setMinimumWidth(576);
    contents->setMinimumWidth(576);
    m_scroll->verticalScrollBar()->setSingleStep(10);
    m_scroll->verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical{background:#FFFFFF;width:10px;padding-top:0px;padding-bottom:0px;padding-left:"
        "0px;"
        "padding-right:0px;}QScrollBar::handle:vertical{background:#dbdbdb;border-radius:5px;min-height:50px;"
        "}"
        "QScrollBar::handle:vertical:hover{background:#d0d0d0;}QScrollBar::add-line:vertical{height:0px;}"
        "QScrollBar::sub-line:vertical{height:0px;}"));
    m_flow = new FlowLayout(contents, -1, -1, -1);
    m_scroll->installEventFilter(this);
    m_scroll->verticalScrollBar()->installEventFilter(this);

    LoadBackgroundImages(PictureFolder(DataProvider::GetInstance()->GetVirBkIniKey()),
                         m_teacher ? QStringLiteral("tea") : QStringLiteral("stu"));
    connect(close, &QPushButton::clicked, this, &TemplateQZDialog::closeQZDialog);
}

VirtualBkSetting::~VirtualBkSetting() = default;

// Maps a key to a folder below BKImg beside the executable, one subfolder for each part between
// underscores: "a_b" ends in /BKImg/a/b. A refused key gives an empty string, which
// LoadBackgroundImages takes as no pictures.
QString VirtualBkSetting::PictureFolder(const QString& key)
{
    const QStringList parts = key.split(QLatin1Char('_'));
    bool named = false;
    // The parts are checked before the path is built, because a separator or dot name could lead
    // out of BKImg: "a_.._.." would end in /BKImg/a/../.., the folder above it.
    for (const QString& part : parts) {
        if (part == QLatin1String(".") || part == QLatin1String("..") || part.contains(QLatin1Char('/')) ||
            part.contains(QLatin1Char('\\'))) {
            QZ_LOG(LogLevel::Error,
                   QStringLiteral("refused virtual background key %1: a part is no plain name").arg(key));
            return QString();
        }
        named = named || !part.isEmpty();
    }
    // An empty key splits into one empty part and "_" into two; both would end at BKImg itself.
    // "a__b" passes, since one part with text is enough.
    if (!named) {
        QZ_LOG(LogLevel::Error,
               QStringLiteral("refused virtual background key \"%1\": no named part").arg(key));
        return QString();
    }
    QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/BKImg");
    for (const QString& part : parts) {
        folder += QLatin1Char('/') + part;
    }
    return folder;
}

void VirtualBkSetting::LoadBackgroundImages(const QString& folder, const QString& role)
{
    bool markNone = true;
    QString savedPath;
    QString open;
    IniManager::GetSubConfigIniValue(QString::fromLatin1(kOpenKey), QStringLiteral("0"), open);
    // The flag alone decides whether the no-background tile starts marked. When it is on and the
    // saved path matches no listed file, no tile is marked.
    if (open != QLatin1String("0")) {
        markNone = false;
        IniManager::GetSubConfigIniValue(PictureKey(), QString(), savedPath);
    }

    auto* none = new BKImgLabel(true, nullptr);
    none->setFixedSize(128, 96);
    if (!folder.isEmpty()) {
        none->setImgPath(folder + QStringLiteral("/clean.png"));
    }
    if (markNone) {
        none->setSelect(true);
        m_current = none;
    }
    m_flow->addWidget(none);
    connect(none, &BKImgLabel::sigClicked, this, &VirtualBkSetting::OnNoBackgroundClicked);

    // QDir reads an empty path as the current directory, so a refused key has to stop here. The
    // no-background tile is already in place by then.
    if (folder.isEmpty()) {
        return;
    }
    // The role is the file suffix, so "tea" lists *.tea, sorted by name. clean.png does not match
    // and is not listed a second time.
    const QDir dir(folder);
    const QStringList files =
        dir.entryList(QStringList{QStringLiteral("*.") + role}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QString& file : files) {
        auto* tile = new BKImgLabel(false, nullptr);
        tile->setObjectName(QStringLiteral("bk_") + QFileInfo(file).completeBaseName());
        tile->setFixedSize(128, 96);
        m_flow->addWidget(tile);
        connect(tile, &BKImgLabel::sigClicked, this, &VirtualBkSetting::OnPictureClicked);
        const QString path = folder + QLatin1Char('/') + file;
        tile->setImgPath(path);
        // Compares text, not files: a path saved while the program lay in another folder matches
        // no tile.
        if (!savedPath.isEmpty() && path == savedPath) {
            tile->setSelect(true);
            m_current = tile;
        }
    }
}

// Clears the old tile's mark and remembers the new one without marking it. Callers must rule out
// the current tile first, or it would lose its own mark.
void VirtualBkSetting::MakeCurrent(BKImgLabel* tile)
{
    if (m_current) {
        m_current->setSelect(false);
    }
    m_current = tile;
}

void VirtualBkSetting::OnPictureClicked(bool selected, QString path)
{
    // sender() gives the tile only when its signal called this slot. A tile that is unselected or
    // already current changes neither settings nor background.
    auto* tile = qobject_cast<BKImgLabel*>(sender());
    if (!selected || !tile || tile == m_current) {
        return;
    }
    MakeCurrent(tile);
    // A directly connected slot runs here, before the settings are written, and would still read
    // the old values from them.
    emit sigChangeBackground(path);
    IniManager::SetSubConfigIniValue(QString::fromLatin1(kOpenKey), QStringLiteral("1"));
    IniManager::SetSubConfigIniValue(PictureKey(), path);
    update();
}

void VirtualBkSetting::OnNoBackgroundClicked(bool selected, QString path)
{
    auto* tile = qobject_cast<BKImgLabel*>(sender());
    if (!selected || !tile || tile == m_current) {
        return;
    }
    MakeCurrent(tile);
    // Here the settings are written before the signal, so a directly connected slot already reads
    // "0" and an empty path.
    IniManager::SetSubConfigIniValue(QString::fromLatin1(kOpenKey), QStringLiteral("0"));
    IniManager::SetSubConfigIniValue(PictureKey(), QString());
    emit sigChangeBackground(path);
    update();
}

// Repaints the dialog frame on wheel, mouse move and press events, and leaves it to the base class
// whether the event is consumed.
bool VirtualBkSetting::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Wheel:
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
        if (QWidget* frame = dialogPtr()) {
            frame->update();
        }
        break;
    default:
        break;
    }
    return TemplateQZDialog::eventFilter(watched, event);
}
