#include "mainframe/MainFrameParts.h"

#include "caption/MainCaptionFrame.h"
#include "classes/ClassRoomHolder.h"
#include "content/StackedContentWidget.h"
#include "data/DataProvider.h"
#include "log/LogManager.h"
#include "svc/SVCManager.h"
#include "widgets/StudentMessageBox.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <unistd.h>

MainFrameParts MainFrameParts::Defaults()
{
    MainFrameParts parts;
    parts.makeCaptionBar = [](QWidget* window, QWidget* parent) {
        return new MainCaptionFrame(window, parent);
    };
    parts.makeContentStack = [](QWidget* parent) { return new StackedContentWidget(parent); };
    parts.room = std::make_shared<ClassRoomHolder>();
    parts.ask = [](const QString& cancel, const QString& confirm, const QString& title, const QString& text) {
        return IStudentMessageBox::CreateModleStudentMessageBox(
            true, cancel, confirm, title, text, 0, DataProvider::GetInstance()->GetMessageBoxParent(), 132,
            558, 290);
    };
    parts.eventLog = [](int event, int action, quint64 operatorUid, quint64 courseId, int courseStyle) {
        SVCManager::GetInstance()->InsertLog(event, action, operatorUid, 0, courseId, courseStyle, 2, 0,
                                             QString());
    };
    parts.exitProcess = [](int code) { ::_exit(code); };
    parts.quitApplication = []() {
        QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    };
    parts.trayAvailable = []() { return QSystemTrayIcon::isSystemTrayAvailable(); };
    parts.showMessage = [](const QString& confirm, const QString& text) {
        IStudentMessageBox::CreateStudentMessageBox(false, QString(), confirm, QString(), text, 0, {}, 0,
                                                    DataProvider::GetInstance()->GetMessageBoxParent(),
                                                    Qt::AlignCenter, 558, 290);
    };
    parts.askForceClose = [](const QString& cancel, const QString& confirm, const QString& text) {
        return IStudentMessageBox::CreateModleStudentMessageBox(
            false, cancel, confirm, QString(), text, 1, DataProvider::GetInstance()->GetMessageBoxParent(),
            Qt::AlignCenter, 558, 290);
    };
    parts.logoutServer = []() { SVCManager::GetInstance()->LogoutQZServer(); };
    return parts;
}
