#include "TeacherOutclassWidget.h"

#include "BookALessonWidget.h"
#include "CourseTableHostListWidget.h"
#include "MainFrameSpeechGrading.h"
#include "QzPlayerHandOff.h"
#include "TeacherTimetableWidget.h"
#include "common/MainCommonBridge.h"
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "roles/ClassRoles.h"
#include "svc/SVCManager.h"
#include "utils/ProgramRun.h"
#include "utils/TimeUtils.h"
#include "utils/Tools.h"
#include "widgets/StudentMessageBox.h"

#include "json/JsonHelper.h"
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QMovie>
#include <QPointer>
#include <QStackedWidget>
#include <QTranslator>
#include <QUrl>
#include <mutex>

namespace {

const char kLoadingName[] = "LOADING_WIDGET";

// A page is opened only for an address the browser loads (pages come over
// https, or from a file): its page would never end a load otherwise, and
// the loading cover would stay.
bool PageAddressUsable(const char* function, const QString& url)
{
    const QUrl address(url);
    if (address.isValid() && (address.isLocalFile() ||
                              (address.scheme() == QLatin1String("https") && !address.host().isEmpty()))) {
        return true;
    }
    QZ_LOG_FN(QLatin1String(function), LogLevel::Plain,
              QStringLiteral("page address not usable: [%1]").arg(url));
    return false;
}

QHBoxLayout* FlatLayout(QWidget* widget)
{
    auto* layout = new QHBoxLayout(widget);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    return layout;
}

} // namespace

// ---------------------------------------------------------------- factories

IOutClassWidget* ITeacherOutClassWidget::CreateOutClassWidget(QWidget* parent)
{
    try {
        auto* shell = new TeacherOutclassWidget(parent);
        return static_cast<ITeacherOutClassWidget*>(shell);
    } catch (const std::exception&) {
        return nullptr;
    }
}

void ITeacherOutClassWidget::DestroyOutClass(IOutClassWidget* widget)
{
    if (widget == nullptr) {
        return;
    }
    if (QWidget* shell = widget->GetWidget()) {
        shell->close();
        shell->deleteLater();
    }
}

// ---------------------------------------------------------------- the shell

TeacherOutclassWidget::TeacherOutclassWidget(QWidget* parent) : QWidget(parent, Qt::WindowFlags())
{
    InitTranslator();
    InitPageStack();
    InitTimetablePage();
    InitLoadingPage();
}

TeacherOutclassWidget::~TeacherOutclassWidget()
{
    ReleaseTranslator();
}

void TeacherOutclassWidget::InitTranslator()
{
    translator_ = new QTranslator(this);
    translator_->load(
        QStringLiteral(":/qm/res/lang/langTeacher_%1.qm").arg(ConfigManager::GetInstance()->GetLang()),
        QString(), QString(), QString());
    QCoreApplication::installTranslator(translator_);
}

void TeacherOutclassWidget::ReleaseTranslator()
{
    if (translator_ != nullptr) {
        QCoreApplication::removeTranslator(translator_);
        delete translator_;
        translator_ = nullptr;
    }
}

void TeacherOutclassWidget::InitPageStack()
{
    QHBoxLayout* layout = FlatLayout(this);
    stacked_widget_ = new QStackedWidget(this);
    layout->addWidget(stacked_widget_);
    int* indices[] = {&teacher_table_index_, &speech_grading_index_, &book_a_lesson_index_};
    for (int* index : indices) {
        auto* container = new QWidget(stacked_widget_);
        FlatLayout(container);
        *index = stacked_widget_->addWidget(container);
    }
}

void TeacherOutclassWidget::InitTimetablePage()
{
    QWidget* container = stacked_widget_->widget(teacher_table_index_);
    if (container == nullptr) {
        return;
    }
    teacher_timetable_ = new TeacherTimetableWidget(container);
    container->layout()->addWidget(teacher_timetable_);
    connect(teacher_timetable_, &TeacherTimetableWidget::JumpUrl, this,
            &TeacherOutclassWidget::OnJumpUrlSlot);
    connect(teacher_timetable_, &TeacherTimetableWidget::BookALessonUrl, this,
            &TeacherOutclassWidget::OnBookALessonUrlSlot);
    connect(teacher_timetable_, &TeacherTimetableWidget::emitQZPContentInfo, this,
            &TeacherOutclassWidget::OnQzpContentInfo);
    connect(teacher_timetable_, &TeacherTimetableWidget::emitCourseSubscribeMsg, this,
            &TeacherOutclassWidget::OnCourseSubscribeMsg);
    connect(teacher_timetable_, &TeacherTimetableWidget::EnterAgoraClass, this,
            &TeacherOutclassWidget::EnterAgoraClass);
    connect(teacher_timetable_, &TeacherTimetableWidget::CloseLastClass, this,
            &TeacherOutclassWidget::CloseLastClass);
}

void TeacherOutclassWidget::InitLoadingPage()
{
    loading_widget_ = new QWidget(this);
    loading_widget_->setObjectName(QString::fromLatin1(kLoadingName));
    QHBoxLayout* layout = FlatLayout(loading_widget_);
    loading_movie_ =
        new QMovie(QStringLiteral(":/speachgrading/res/image/speachgrading/loading.gif"), QByteArray(), this);
    auto* label = new QLabel(loading_widget_);
    label->setObjectName(QStringLiteral("LOADING_LABEL"));
    label->setStyleSheet(QStringLiteral("QLabel#LOADING_LABEL{background-color: rgba(255, 255, 255, 0);}"));
    label->setFixedSize(322, 288);
    label->setScaledContents(true);
    label->setMovie(loading_movie_);
    layout->addWidget(label);
    loading_widget_->hide();
}

void TeacherOutclassWidget::ShowLoadingPage(bool show)
{
    auto* page = findChild<QWidget*>(QString::fromLatin1(kLoadingName), Qt::FindDirectChildrenOnly);
    if (page == nullptr || loading_movie_ == nullptr) {
        return;
    }
    if (show) {
        page->resize(width(), height());
        page->show();
        page->raise();
        loading_movie_->start();
    } else {
        page->hide();
        loading_movie_->stop();
    }
}

void TeacherOutclassWidget::LoadTimeTable()
{
    const char* fn = "TeacherOutclassWidget::LoadTimeTable";
    QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("LoadTimeTable start"));
    if (teacher_timetable_ != nullptr) {
        QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("teacher_timetable_"));
        teacher_timetable_->LoadTimeTable();
    }
}

void TeacherOutclassWidget::RefreshRequest(ERefreshRequestType type)
{
    const char* fn = "TeacherOutclassWidget::RefreshRequest";
    QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("start"));
    if (stacked_widget_ == nullptr || teacher_timetable_ == nullptr) {
        return;
    }
    const int current = stacked_widget_->currentIndex();
    if (current == book_a_lesson_index_) {
        if (book_a_lesson_widget_ != nullptr) {
            ShowLoadingPage(true);
            book_a_lesson_widget_->ReloadPage();
        }
        return;
    }
    if (current == speech_grading_index_) {
        CloseSpeechGradingPage();
    }
    if (type == eNormalRefresh) {
        QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("teacher_timetable_ eNormalRefresh"));
        teacher_timetable_->LoadTimeTable();
        return;
    }
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    if (user == nullptr || user->GetRoleStyle() != roles::kTeacher) {
        QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("teacher_timetable_"));
        teacher_timetable_->LoadTimeTable();
        return;
    }
    bool changed = false;
    QString host;
    QPointer<TeacherOutclassWidget> self(this);
    {
        CourseTableHostListWidget dialog(nullptr);
        dialog.init(false);
        connect(&dialog, &CourseTableHostListWidget::emitChangeCourseTableHost, this,
                [&changed, &host](bool isChange, QString chosen) {
                    changed = isChange;
                    host = chosen;
                });
        dialog.execQZDialog();
    }
    if (!self) {
        return;
    }
    QZ_LOG_FN(QLatin1String(fn), LogLevel::Plain,
              QStringLiteral("teacher_timetable_ cur_is_change:cur_is_change:%1 cur_host_ip:%2")
                  .arg(changed ? 1 : 0)
                  .arg(host));
    // Written by a JSON writer: the host is outside text.
    QString reserved;
    JsonHelper::ToJsonString(QJsonObject{{QStringLiteral("main_host"), host}}, reserved);
    // The user again: the dialog's loop may have outlived the record.
    const IQZUser* now = DataProvider::GetInstance()->GetQZUser();
    SVCManager::GetInstance()->InsertLog(9027, 0, now != nullptr ? now->GetUID() : 0, 0, 0, 0, 2, 0,
                                         reserved);
    if (teacher_timetable_ == nullptr) {
        return;
    }
    if (changed && !host.isEmpty()) {
        teacher_timetable_->ChangeUrlLoadTimeTable(host);
    } else {
        teacher_timetable_->LoadTimeTable();
    }
}

void TeacherOutclassWidget::CloseSpeechGradingPage()
{
    if (speech_grading_widget_ != nullptr) {
        speech_grading_widget_->close();
    }
}

void TeacherOutclassWidget::CloseBookALessonPage()
{
    if (book_a_lesson_widget_ != nullptr) {
        book_a_lesson_widget_->close();
        book_a_lesson_widget_ = nullptr;
    }
}

void TeacherOutclassWidget::OnJumpUrlSlot(QString url)
{
    std::lock_guard lock(page_mutex_);
    if (speech_grading_widget_ != nullptr && speech_grading_widget_->is_loading_) {
        return;
    }
    QWidget* container = stacked_widget_->widget(speech_grading_index_);
    if (container == nullptr || !PageAddressUsable("TeacherOutclassWidget::OnJumpUrlSlot", url)) {
        return;
    }
    ShowLoadingPage(true);
    CloseSpeechGradingPage();
    speech_grading_widget_ = new MainFrameSpeechGrading(url, container);
    speech_grading_widget_->InitAsrEngine();
    connect(speech_grading_widget_, &MainFrameSpeechGrading::QuitMainFrameSpeechGradingWidget, this,
            &TeacherOutclassWidget::OnQuitCurPageSlot);
    connect(speech_grading_widget_, &MainFrameSpeechGrading::UrlLoadComplete, this,
            &TeacherOutclassWidget::OnUrlLoadCompleteSlot);
    connect(speech_grading_widget_, &MainFrameSpeechGrading::emitSetOutclassSpeechgrading,
            MainCommonBridge::GetInstance(), &MainCommonBridge::SetOutclassSpeechgrading);
    connect(speech_grading_widget_, &MainFrameSpeechGrading::emitSetOutclassSpeechgrading, this,
            [this](bool open) {
                if (teacher_timetable_ != nullptr) {
                    teacher_timetable_->SetOutclassSpeechgradingOpen(open);
                }
            });
    emit MainCommonBridge::GetInstance()->SetOutclassSpeechgrading(true);
    container->layout()->addWidget(speech_grading_widget_);
    stacked_widget_->setCurrentIndex(speech_grading_index_);
    if (teacher_timetable_ != nullptr) {
        teacher_timetable_->SetOutclassSpeechgradingOpen(true);
    }
}

void TeacherOutclassWidget::OnQuitCurPageSlot()
{
    const char* fn = "TeacherOutclassWidget::OnQuitCurPageSlot";
    QZ_LOG_FN(QLatin1String(fn), LogLevel::Plain,
              QStringLiteral("teacher_table_index_:%1").arg(teacher_table_index_));
    // The page that quit; a newer page opened meanwhile stays.
    auto* page = qobject_cast<MainFrameSpeechGrading*>(sender());
    if (speech_grading_widget_ != nullptr && (page == nullptr || page == speech_grading_widget_)) {
        speech_grading_widget_->ReleaseAsrEngine();
        speech_grading_widget_->deleteLater();
        speech_grading_widget_ = nullptr;
    } else if (page != nullptr) {
        page->ReleaseAsrEngine();
        page->deleteLater();
        return;
    }
    QZ_LOG_FN(QLatin1String(fn), LogLevel::Plain,
              QStringLiteral("2 teacher_table_index_ :%1").arg(teacher_table_index_));
    stacked_widget_->setCurrentIndex(teacher_table_index_);
    emit MainCommonBridge::GetInstance()->SetOutclassSpeechgrading(false);
}

void TeacherOutclassWidget::OnUrlLoadCompleteSlot(int /*flag*/)
{
    ShowLoadingPage(false);
}

void TeacherOutclassWidget::OnUrlLoadCompleteCurBookALessonSlot(int /*flag*/)
{
    ShowLoadingPage(false);
}

void TeacherOutclassWidget::OnBookALessonUrlSlot(QString url)
{
    std::lock_guard lock(page_mutex_);
    if (book_a_lesson_widget_ != nullptr && book_a_lesson_widget_->is_loading_) {
        return;
    }
    QWidget* container = stacked_widget_->widget(book_a_lesson_index_);
    if (container == nullptr || !PageAddressUsable("TeacherOutclassWidget::OnBookALessonUrlSlot", url)) {
        return;
    }
    ShowLoadingPage(true);
    CloseBookALessonPage();
    book_a_lesson_widget_ = new BookALessonWidget(url, container);
    connect(book_a_lesson_widget_, &BookALessonWidget::emitQuitBookALessonWidget, this,
            &TeacherOutclassWidget::OnQuitCurBookALessonPageSlot);
    connect(book_a_lesson_widget_, &BookALessonWidget::emitBookALessonUrlLoadComplete, this,
            &TeacherOutclassWidget::OnUrlLoadCompleteCurBookALessonSlot);
    container->layout()->addWidget(book_a_lesson_widget_);
    stacked_widget_->setCurrentIndex(book_a_lesson_index_);
}

void TeacherOutclassWidget::OnQuitCurBookALessonPageSlot()
{
    // A page closed by a newer booking request goes by itself; the current
    // one stays.
    auto* page = qobject_cast<BookALessonWidget*>(sender());
    if (page != nullptr && page != book_a_lesson_widget_) {
        page->deleteLater();
        return;
    }
    if (book_a_lesson_widget_ != nullptr) {
        book_a_lesson_widget_->deleteLater();
        book_a_lesson_widget_ = nullptr;
    }
    stacked_widget_->setCurrentIndex(teacher_table_index_);
}

void TeacherOutclassWidget::onMainFrameEventChange(EMainFrameEvent event)
{
    if (teacher_timetable_ != nullptr) {
        teacher_timetable_->SetDeviceSettingOpen(event == eDeviceSettingOpened);
    }
}

void TeacherOutclassWidget::CloseInnerPage()
{
    if (book_a_lesson_widget_ != nullptr) {
        book_a_lesson_widget_->close();
    }
}

void TeacherOutclassWidget::GoBackInnerPage()
{
    if (book_a_lesson_widget_ != nullptr && book_a_lesson_widget_->isVisible()) {
        book_a_lesson_widget_->GoBack();
    }
}

void TeacherOutclassWidget::ResizeLoadingPage()
{
    if (loading_widget_ != nullptr && loading_widget_->isVisible()) {
        loading_widget_->resize(width(), height());
    }
}

void TeacherOutclassWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (teacher_timetable_ != nullptr) {
        teacher_timetable_->setGeometry(0, 0, width(), height());
    }
    static_cast<IOutClassWidget*>(this)->ResizeLoadingPage();
}

void TeacherOutclassWidget::closeEvent(QCloseEvent* event)
{
    if (speech_grading_widget_ != nullptr) {
        speech_grading_widget_->close();
    }
    if (teacher_timetable_ != nullptr) {
        teacher_timetable_->close();
    }
    if (book_a_lesson_widget_ != nullptr) {
        book_a_lesson_widget_->close();
    }
    event->accept();
}

// ---------------------------------------------------------------- courseware player

void TeacherOutclassWidget::OnQzpContentInfo(QString content)
{
    // A hung player's socket would keep the probe waiting: it answers
    // later, on this thread.
    qzplayer::ProbePlayer(this, [this, content](bool running) { HandToPlayer(content, running); });
}

void TeacherOutclassWidget::HandToPlayer(const QString& content, bool running)
{
    const char* fn = "TeacherOutclassWidget::OnQzpContentInfo";
    if (running && qzplayer::SendToRunningPlayer(content)) {
        return;
    }
    const qzplayer::Install install = qzplayer::ReadInstall();
    if (Tools::CompareVersion(install.version, QString::fromLatin1(qzplayer::kMinimumVersion)) < 0) {
        ShowPlayerDownloadPrompt();
        return;
    }
    const QString path = qzplayer::ExecutablePath(install);
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        QZ_LOG_FN(QLatin1String(fn), LogLevel::Info,
                  QStringLiteral("[QZClient] CMainFrame::OnJs2Cpp_QzpBookInfo, no install qzp."));
        ShowPlayerDownloadPrompt();
        return;
    }
    // An argument vector: the content reaches the player as one argument.
    ProgramRun::StartDetached(path, {content}, this, [this, fn](bool started, qint64) {
        if (started) {
            QZ_LOG_FN(QLatin1String(fn), LogLevel::Info,
                      QStringLiteral("[QZClient] CMainFrame::OnJs2Cpp_QzpBookInfo, start QZPlayer and send "
                                     "json to QZPlayer."));
            return;
        }
        QZ_LOG_FN(QLatin1String(fn), LogLevel::Info,
                  QStringLiteral("[QZClient] CMainFrame::OnJs2Cpp_QzpBookInfo, no install qzp."));
        ShowPlayerDownloadPrompt();
    });
}

void TeacherOutclassWidget::ShowPlayerDownloadPrompt()
{
    const QString url = qzplayer::DownloadUrl();
    const QString text = tr("#TIP_SHOW_QZP") + QStringLiteral("\r\n") + url;
    const int result = IStudentMessageBox::CreateModleStudentMessageBox(
        true, QString(), tr("#TIP_DOWNLOAD"), QString(), text, 0,
        DataProvider::GetInstance()->GetMessageBoxParent(), Qt::AlignHCenter | Qt::AlignVCenter, 558, 290);
    if (result == 2) {
        QZ_LOG_FN(QStringLiteral("TeacherOutclassWidget::OnQzpContentInfo"), LogLevel::Info,
                  QStringLiteral("[QZClient] CMainFrame::OnJs2Cpp_QzpBookInfo, open url ."));
        QDesktopServices::openUrl(QUrl(url));
    }
}

// ---------------------------------------------------------------- booked slots

qint64 TeacherOutclassWidget::SubscribeWindowSeconds()
{
    QString text;
    IniManager::GetTestmodeIniValue(QStringLiteral("/TestMode/SubscribeTimeTip"), QString(), text);
    qint64 minutes = 30;
    if (!text.isEmpty()) {
        bool number = false;
        minutes = text.trimmed().toLongLong(&number);
        // A negative window would announce every slot: it counts as 0, as
        // does a text that is no number.
        if (!number || minutes < 0) {
            minutes = 0;
        }
    }
    return minutes * 60;
}

QString TeacherOutclassWidget::SubscribeNoticeText(const QString& nickName, quint64 beginTime, int type)
{
    return QStringLiteral("Hi,%1                  \r\nYour opened slot at(Beijing Time)\r\n%2 has been %3")
        .arg(nickName,
             TimeUtils::getBeijingTimeByTimestamp(static_cast<qint64>(beginTime),
                                                  QStringLiteral("hh:mm MMMM.dd'st'.yyyy")),
             type == 1 ? QStringLiteral("booked") : QStringLiteral("canceled"));
}

void TeacherOutclassWidget::OnCourseSubscribeMsg(int type, qulonglong begin_time, QString json)
{
    if (type == 1 && ConfigManager::GetInstance()->getIs_play_subscribe_course_audio()) {
        Tools::PlayWave();
    }
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    if (user != nullptr && user->GetRoleStyle() == roles::kTeacher && (type == 0 || type == 1)) {
        const qint64 now = TimeUtils::GetInstance()->GetCurrentBeijingCRTSecond();
        const qint64 window = SubscribeWindowSeconds();
        QZ_LOG(LogLevel::Plain,
               QStringLiteral(
                   "TeacherOutclassWidget::OnCourseSubscribeMsg begin_time:%1,cur_time:%2,limit_num:%3")
                   .arg(begin_time)
                   .arg(now)
                   .arg(window));
        const qint64 ahead = static_cast<qint64>(begin_time) - now;
        if (ahead >= 0 && ahead <= window) {
            // The notice box shows plain text, so a nick name with markup shows as typed.
            const QString text = SubscribeNoticeText(user->GetNickName(), begin_time, type);
            IStudentMessageBox::CreateNoticeMessageBox(QStringLiteral("Friendly reminder"), text,
                                                       DataProvider::GetInstance()->GetNoticeMsgBoxParent(),
                                                       0);
        }
    }
    // Every push reaches the main program, also those outside the window.
    emit emitOnCourseSubscribeMsg(type, json);
}
