#include "room_ui/ScreenCapture.h"

#include "config/IniManager.h"
#include "log/LogManager.h"
#include "room_ui/ChatEdit.h"
#include "room_ui/ChatFrame.h"
#include "room_ui/RoomNetTasks.h"
#include "utils/Tools.h"
#include "widgets/ImageColorButton.h"

#include <QFile>
#include <QImage>
#include <QTextEdit>
#include <QUrl>
#include <QUuid>

ViewScreenCaptureBase::ViewScreenCaptureBase(const RoomContext* context) : RoomViewDelegate(context) {}

// Running screenshot programs are children of their tasks, which end them
// by pid as they go with the view.
ViewScreenCaptureBase::~ViewScreenCaptureBase() = default;

void ViewScreenCaptureBase::InitView()
{
    auto* button = qobject_cast<ImageColorButton*>(FindRoomChildWidget(QStringLiteral("button_capture")));
    if (button == nullptr) {
        return;
    }
    button->show();
    connect(button, &QPushButton::clicked, this, &ViewScreenCaptureBase::slotStartCapture);
}

void ViewScreenCaptureBase::slotStartCapture()
{
    QString folder;
    IniManager::GetImageSaveFolder(GetCurrentUserUID(), folder);
    const QString name = Tools::GetStringMd5Value(QUuid::createUuid().toString());
    const QString path = folder + QStringLiteral("/") + name + QStringLiteral(".jpg");
    auto* task = new ScreenCaptionTask(path, this);
    connect(task, &ScreenCaptionTask::FinishedScreenCapture, this,
            &ViewScreenCaptureBase::slotCompleteCapture);
    connect(task, &ScreenCaptionTask::finished, task, &QObject::deleteLater);
    task->start(m_program);
}

void ViewScreenCaptureBase::slotCompleteCapture(QString path)
{
    QTextEdit* edit = ChatFrame::FindEdit(GetRoomWidget(), true);
    if (edit == nullptr) {
        return;
    }
    const QImage image(path);
    if (image.isNull()) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("the screenshot is no picture: %1").arg(path));
        return;
    }
    // The picture server files a picture under the MD5 of its bytes and the
    // others fetch it by the name in the message, so the shot takes that
    // name before it goes into the box.
    const QString md5 = Tools::GetFileMd5Value(path);
    QString folder;
    IniManager::GetImageSaveFolder(GetCurrentUserUID(), folder);
    const QString named = folder + QStringLiteral("/") + md5 + QStringLiteral(".jpg");
    if (named != path) {
        QFile::remove(named);
        if (!QFile::rename(path, named)) {
            QZ_LOG(LogLevel::Error, QStringLiteral("cannot name the screenshot %1").arg(named));
            return;
        }
    }
    const QUrl url(md5, QUrl::TolerantMode);
    edit->document()->addResource(QTextDocument::ImageResource, url, image);
    edit->textCursor().insertImage(url.toString());
}

ModelScreenCaptureBase::~ModelScreenCaptureBase() = default;
