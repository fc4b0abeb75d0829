/*
 * Runs the content area from program start to the class page. The constructor builds a stack of
 * pages, and ShowNextStatus() then picks the step: agreement, start-up video, and finally sign-in
 * or class page behind the parting clouds. Each finished step calls ShowNextStatus() again, which
 * reads the stored settings and the member flags to find where it stands. SetLoginState() records
 * the sign-in result and opens the class page only once the video is over. Class pages come from a
 * library table and must go back through it; the lesson window is separate and exists at most
 * once.
 */
#include "content/StackedContentWidget.h"

#include "classes/ClassManager.h"
#include "classes/TeacherPages.h"
#include "common/MainCommonBridge.h"
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "content/LaunchWidgets.h"
#include "content/LoginPictures.h"
#include "content/StudentLibrary.h"
#include "data/DataProvider.h"
#include "log/LogManager.h"
#include "signin/LoginManager.h"
#include "teacher/ITeacherOutClassWidget.h"
#include "ui/MainUIOperation.h"
#include "utils/FirstPaint.h"
#include "utils/ReadyLine.h"
#include "widgets/ImageColorButton.h"
#include "widgets/QuickWidget.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QResizeEvent>
#include <QSGRendererInterface>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Both keys are read with 0 as the default and set to "1" once, so a missing entry counts as not
// done yet.
const char kAgreementKey[] = "/User/agreement";
const char kFirstStartKey[] = "/User/firstStart";

// Callers later add their widget through page->layout(), so a page needs this layout from the
// start.
QWidget* MakePage(QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    return page;
}

// The student client's pages: the student library, opened when the page is
// first made (the program starts without it).
OutClassLibrary StudentPages()
{
    using Create = IOutClassWidget* (*)(QWidget*);
    using Destroy = void (*)(IOutClassWidget*);
    struct Entry
    {
        Create create = nullptr;
        Destroy destroy = nullptr;
    };
    static const auto open = []() {
        Entry entry;
        // The casts are unchecked: the library's exported functions must have exactly these
        // signatures.
        entry.create = reinterpret_cast<Create>(ResolveStudentEntry("CreateStudentOutClassWidget"));
        entry.destroy = reinterpret_cast<Destroy>(ResolveStudentEntry("DestroyStudentOutClass"));
        if (entry.create == nullptr || entry.destroy == nullptr) {
            QZ_LOG(LogLevel::Error, QStringLiteral("student pages not usable"));
            // One entry point without the other is dropped as well, since a page that can be made
            // but not given back is of no use.
            entry = Entry();
        }
        return entry;
    };
    OutClassLibrary library;
    library.create = [](QWidget* parent) -> IOutClassWidget* {
        // Resolved on the first call and kept, a failure included, so there is no second attempt.
        // The destroy function below holds its own copy.
        static const Entry entry = open();
        return entry.create != nullptr ? entry.create(parent) : nullptr;
    };
    library.destroy = [](IOutClassWidget* page) {
        static const Entry entry = open();
        if (entry.destroy != nullptr) {
            entry.destroy(page);
        }
    };
    return library;
}

} // namespace

// Fields not set here keep their initial values; with no manager given, Manager() falls back to
// the LoginManager singleton.
StackedContentWidget::Options StackedContentWidget::Options::Defaults()
{
    Options options;
    options.studyCenter = DataProvider::GetInstance()->IsStudyCenter();
    options.reverse = ConfigManager::GetInstance()->IsReverse();
    options.programFolder = IniManager::GetProcessFolderPath();
    options.studentPages = StudentPages();
    options.teacherPages = teacherpages::Library();
    options.agreement = UserAgreementWidget::Hooks::Defaults();
    ClassManager* classManager = ClassManager::GetInstance();
    options.classManager = classManager;
    options.hasRoom = [classManager]() { return classManager->HasRoomController(); };
    return options;
}

StackedContentWidget::StackedContentWidget(QWidget* parent)
    : StackedContentWidget(parent, Options::Defaults())
{
}

StackedContentWidget::StackedContentWidget(QWidget* parent, Options options)
    : ContentStackBase(parent), m_options(std::move(options))
{
    setObjectName(QStringLiteral("contentStack"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("contentPages"));
    layout->addWidget(m_pages);
    // The pages must exist before ShowNextStatus() selects one, and InitControl() already reads
    // m_options.
    InitControl();
    ShowNextStatus();
}

StackedContentWidget::~StackedContentWidget()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("StackedContentWidget::~StackedContentWidget"));
    disconnect(m_bridgeQuery);
    if (m_userAgreement != nullptr) {
        QZ_LOG(LogLevel::Info, QStringLiteral("delete user_agreement_"));
        delete m_userAgreement;
        m_userAgreement = nullptr;
    }
    if (m_mediaPlayer != nullptr) {
        QZ_LOG(LogLevel::Info, QStringLiteral("media_player_"));
        m_mediaPlayer->close();
        m_mediaPlayer->deleteLater();
        m_mediaPlayer = nullptr;
    }
    // Goes back through the library before the base destructor deletes the child widgets, which
    // would otherwise take the page with them.
    ReleaseOutClassPage();
    if (m_loginQuickWidget != nullptr) {
        // An empty source unloads the QML while the objects it is bound to are still there.
        m_loginQuickWidget->setSource(QUrl());
    }
    if (m_contentTopWidget != nullptr) {
        // Takes the skip button and the clouds with it, as they are its children.
        delete m_contentTopWidget;
        m_contentTopWidget = nullptr;
    }
}

LoginManager* StackedContentWidget::Manager() const
{
    return m_options.manager != nullptr ? m_options.manager : LoginManager::GetInstance();
}

// Picks the table by client kind, for both creating and destroying. The choice has to stay the
// same while a page exists, or the page would go to the wrong library.
const OutClassLibrary& StackedContentWidget::Library() const
{
    return m_options.studyCenter ? m_options.studentPages : m_options.teacherPages;
}

int StackedContentWidget::currentIndex() const
{
    return m_pages->currentIndex();
}

QWidget* StackedContentWidget::Page(int index) const
{
    return m_pages->widget(index);
}

// The page constants serve as insertion positions here and as setCurrentIndex() values later, so
// changing the order of the inserts can shift the pages.
void StackedContentWidget::InitControl()
{
    m_contentTopWidget = new ContentTopWidget(this);

    m_loadingToko = new LoadingTokoWidget(this);
    m_loadingToko->hide();
    connect(m_loadingToko, &LoadingTokoWidget::emitMaxCourseFrame, this,
            &ContentStackBase::emitMaxCourseFrame);

    // The player (and the media framework behind it) is made when a video
    // is there to play, not before the first paint.
    m_videoPage = MakePage(m_pages);
    m_pages->insertWidget(kVideoPage, m_videoPage);

    m_skipVideoButton = new ImageColorButton(m_contentTopWidget);
    m_skipVideoButton->setObjectName(QStringLiteral("skipVideoButton"));
    m_skipVideoButton->setText(tr("#skip_video") + QStringLiteral(">"));
    m_skipVideoButton->SetTextColor(Qt::AlignRight | Qt::AlignTop, Qt::white, false, QColor(), false,
                                    QColor(), false, QColor());
    m_skipVideoButton->SetTextBaclgroudColor(QColor(255, 255, 255, 10));
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPointSize(15);
    m_skipVideoButton->SetTextFont(font);
    m_skipVideoButton->setAttribute(Qt::WA_TranslucentBackground);
    m_skipVideoButton->hide();
    connect(m_skipVideoButton, &QPushButton::clicked, this, &StackedContentWidget::OnStopPlayVideo);

    if (IniManager::GetSubConfigIniIntValue(QString::fromLatin1(kAgreementKey), 0) == 0 &&
        !m_options.reverse) {
        QZ_LOG(LogLevel::Info, QStringLiteral("show OnClickArgeemetSlot"));
        // Made without a parent; inserting it into the stack gives it one.
        m_userAgreement = new UserAgreementWidget(nullptr, m_options.agreement);
        m_pages->insertWidget(kAgreementPage, m_userAgreement);
        connect(m_userAgreement, &UserAgreementWidget::OnClickArgeemetSignal, this,
                &StackedContentWidget::OnClickArgeemetSlot);
    } else {
        QZ_LOG(LogLevel::Info, QStringLiteral("hide OnClickArgeemetSlot"));
        m_pages->insertWidget(kAgreementPage, new QWidget(m_pages));
    }

    m_playCloudWidget = new PlayCloudWidget(m_contentTopWidget);
    connect(m_playCloudWidget, &PlayCloudWidget::OnFinishedPlayCloudSignal, this,
            &StackedContentWidget::OnFinishedPlayCloudSlot);
    m_playCloudWidget->hide();

    m_pages->insertWidget(kLoginPage, MakePage(m_pages));
    // Needs the page inserted just above, because it looks it up by index.
    CreateLoginPage();
    m_pages->insertWidget(kOutClassPage, MakePage(m_pages));

    ResizeTopChildWidget(m_contentTopWidget->width(), m_contentTopWidget->height());

    if (m_options.classManager != nullptr) {
        m_classManagerEnter = connect(m_options.classManager, SIGNAL(SignalEnterAgoraClass(QString)), this,
                                      SLOT(OnEnterAgoraClassSlot(QString)));
    }
    // Must be direct: the slot answers through a bool reference, which the sender reads as soon as
    // its emit returns.
    m_bridgeQuery = connect(MainCommonBridge::GetInstance(), &MainCommonBridge::SignalIsInAgoraClass, this,
                            &StackedContentWidget::OnIsInAgoraClass, Qt::DirectConnection);
}

// For 1600 by 1000 the margin is 41, so the button sits at x = 1600 - 41 - 200 = 1359 and y = 41.
void StackedContentWidget::ResizeTopChildWidget(int width, int height)
{
    const double margin = 0.041 * height;
    if (m_skipVideoButton != nullptr) {
        m_skipVideoButton->setGeometry(static_cast<int>(width - margin - 200), static_cast<int>(margin), 200,
                                       100);
    }
    if (m_playCloudWidget != nullptr) {
        m_playCloudWidget->setGeometry(0, 0, width, height);
    }
}

// Each call moves the start-up on by at most one step and returns. The first call after the
// agreement starts a video; the next one, with m_playStartVideo set, closes the video step and
// opens the sign-in or class page.
void StackedContentWidget::ShowNextStatus()
{
    if (IniManager::GetSubConfigIniIntValue(QString::fromLatin1(kAgreementKey), 0) == 0 &&
        !m_options.reverse) {
        QZ_LOG(LogLevel::Info, QStringLiteral("ShowNextStatus no agreen"));
        m_pages->setCurrentIndex(kAgreementPage);
        return;
    }
    if (m_options.studyCenter) {
        // On the student client's first start this plays launch.mp4. On later starts the key is 1,
        // so the code falls through to logo.mp4 below, as it does for teachers.
        if (!m_playStartVideo && m_videoStep &&
            IniManager::GetSubConfigIniIntValue(QString::fromLatin1(kFirstStartKey), 0) == 0) {
            m_playStartVideo = true;
            m_pages->setCurrentIndex(kVideoPage);
            // Written before it plays: an interrupted first start does not
            // replay it.
            IniManager::SetSubConfigIniValue(QString::fromLatin1(kFirstStartKey), QStringLiteral("1"));
            if (m_skipVideoButton != nullptr) {
                m_skipVideoButton->show();
            }
            PlayStartVideo(m_options.programFolder + QStringLiteral("/video/launch.mp4"),
                           kLaunchVideoLimitMs);
            return;
        }
        if (m_skipVideoButton != nullptr) {
            delete m_skipVideoButton;
            m_skipVideoButton = nullptr;
        }
    }
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("ShowNextStatus b_play_start_video_:%1").arg(m_playStartVideo ? 1 : 0));
    if (m_playStartVideo || !m_videoStep) {
        m_videoStep = false;
        if (m_mediaPlayer != nullptr) {
            m_mediaPlayer->close();
            // Not deleted at once, because this call may come from the player's own status signal.
            // The cleared pointer also tells the logo start check that there is nothing left to
            // do.
            m_mediaPlayer->deleteLater();
            m_mediaPlayer = nullptr;
        }
        // m_playCloud lets the clouds run once, however often this branch is reached.
        if (!m_playCloud && m_playCloudWidget != nullptr) {
            m_playCloud = true;
            m_playCloudWidget->show();
            m_playCloudWidget->StartPlayCloud();
        }
        // A sign-in that succeeded during the video was only recorded by SetLoginState(), so the
        // class page is opened here.
        if (m_loginState > 0) {
            ShowOutClassPage();
        } else {
            m_pages->setCurrentIndex(kLoginPage);
            if (m_loginState < 0) {
                MainUIOperation::GetInstance()->ShowLoadingStatus();
            }
            // ShowOutClassPage() raises the same signal, so listeners hear of the end of the
            // start-up on either path.
            emit emitPlayVideoFinish();
        }
        return;
    }
    m_playStartVideo = true;
    m_pages->setCurrentIndex(kVideoPage);
    const QString path = m_options.programFolder + QStringLiteral("/video/logo.mp4");
    QZ_LOG(LogLevel::Plain, QStringLiteral("ShowNextStatus qsPath:%1").arg(path));
    PlayStartVideo(path, kLogoVideoLimitMs);
    QPointer<StackedContentWidget> self(this);
    // A player whose GetInitRes() is false by then may report no end of the video, and the
    // start-up would wait on it; this check moves it on.
    QTimer::singleShot(kLogoStartCheckMs, this, [self]() {
        if (self && self->m_mediaPlayer != nullptr && !self->m_mediaPlayer->GetInitRes()) {
            self->OnStartVideoFinished();
        }
    });
}

void StackedContentWidget::PlayStartVideo(const QString& path, int limitMs)
{
    if (!QFileInfo::exists(path)) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("start-up video missing: %1").arg(path));
        // After this run of the sequence, as a finished video would.
        QPointer<StackedContentWidget> self(this);
        // The first run comes from the constructor, before anyone outside can be connected to this
        // object's signals; the event loop gives them time.
        QTimer::singleShot(0, this, [self]() {
            // The video step may have been closed in the meantime, and finishing it again would
            // run the sequence once more.
            if (self && self->m_videoStep) {
                self->OnStartVideoFinished();
            }
        });
        return;
    }
    if (m_mediaPlayer == nullptr) {
        m_mediaPlayer = new MediaPlay(m_videoPage, false);
        m_videoPage->layout()->addWidget(m_mediaPlayer);
        connect(m_mediaPlayer, &MediaPlay::mediaStatusChanged, this,
                &StackedContentWidget::OnMediaStatusChangedSlot);
    }
    m_mediaPlayer->show();
    m_mediaPlayer->PlayMedia(path, false, limitMs, 0);
}

void StackedContentWidget::OnMediaStatusChangedSlot(MediaStatus status)
{
    // 8 is the player's "invalid media", which ends the video as well.
    if (status == MediaEnded || static_cast<int>(status) == 8) {
        OnStartVideoFinished();
    }
}

// A skipped video goes the same way as one that ended, so the flags and the next step are
// identical.
void StackedContentWidget::OnStopPlayVideo()
{
    if (m_mediaPlayer != nullptr) {
        m_mediaPlayer->StopMedia();
    }
    OnStartVideoFinished();
}

void StackedContentWidget::OnStartVideoFinished()
{
    // From here on SetLoginState() may open the class page itself.
    m_startFinished = true;
    if (m_loadingToko != nullptr) {
        // Enabled before the next step, because the loading window ignores ShowLoading() until
        // then.
        m_loadingToko->SetEnable(true);
    }
    ShowNextStatus();
}

void StackedContentWidget::OnClickArgeemetSlot()
{
    // Has to be stored first: ShowNextStatus() reads this key and would show the agreement again.
    IniManager::SetSubConfigIniValue(QString::fromLatin1(kAgreementKey), QStringLiteral("1"));
    ShowNextStatus();
}

void StackedContentWidget::OnFinishedPlayCloudSlot()
{
    if (m_playCloudWidget != nullptr) {
        // Closing only hides the clouds. The top layer notices through its event filter and hides
        // as well if it carries nothing else.
        m_playCloudWidget->close();
    }
}

void StackedContentWidget::OnChangeMouseShape(bool bChange)
{
    setCursor(bChange ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void StackedContentWidget::ShowLoading()
{
    if (m_loadingToko != nullptr) {
        m_loadingToko->ShowLoading();
    }
}

void StackedContentWidget::HideLoading(int delayMs)
{
    if (m_loadingToko != nullptr) {
        m_loadingToko->HideLoading(delayMs);
    }
}

// From 1 up means signed in, 0 brings the notice and gives the code button back, and a negative
// state only ends the course-frame mode, which also hides the loading window. For example, a 1
// arriving during the video is stored, and the page opens when the video finishes.
void StackedContentWidget::SetLoginState(int state, const QString& notice)
{
    m_loginState = state;
    if (state >= 1) {
        if (m_loadingToko != nullptr) {
            // With this on, the next hide of the loading window raises emitMaxCourseFrame.
            m_loadingToko->SetCourseFrame(true);
        }
        if (m_startFinished) {
            ShowOutClassPage();
        }
        return;
    }
    if (m_loadingToko != nullptr) {
        m_loadingToko->SetCourseFrame(false);
    }
    if (state == 0) {
        MainUIOperation::GetInstance()->ShowToastMessage(notice, kToastMs);
        Manager()->setVcodeButtonStatus(true);
    }
}

// Can run again with the page already there: the page is kept, but its timetable is loaded and the
// signal raised anew.
void StackedContentWidget::ShowOutClassPage()
{
    CreateOutClassPage();
    m_pages->setCurrentIndex(kOutClassPage);
    if (m_outClassWidget != nullptr) {
        m_outClassWidget->LoadTimeTable();
    }
    // Done after the switch, so the stack is not left showing an emptied sign-in page.
    DestroyLoginPage();
    emit emitPlayVideoFinish();
}

void StackedContentWidget::CreateOutClassPage()
{
    const OutClassLibrary& library = Library();
    // An existing page is kept. Without a create function, or when it returns null,
    // m_outClassWidget stays null and the stack shows an empty page.
    if (m_outClassWidget != nullptr || !library.create) {
        return;
    }
    QWidget* page = m_pages->widget(kOutClassPage);
    m_outClassWidget = library.create(page);
    if (m_outClassWidget == nullptr) {
        return;
    }
    QWidget* widget = m_outClassWidget->GetWidget();
    auto* teacher = m_options.studyCenter ? nullptr : dynamic_cast<ITeacherOutClassWidget*>(m_outClassWidget);
    // A teacher page names the object that carries its signals, which need not be its widget.
    QObject* sender = teacher != nullptr ? teacher->GetQObject() : widget;
    if (!m_options.studyCenter && sender != nullptr) {
        // A teacher page may or may not carry these; connect what it has.
        const QMetaObject* meta = sender->metaObject();
        // String-based connects fail only at run time, with a warning, hence the lookup first.
        // indexOfSignal() wants the normalized signature, so "const int&" and "const QString&"
        // appear as "int" and "QString" in the last check.
        if (meta->indexOfSignal("EnterAgoraClass(QString)") >= 0) {
            connect(sender, SIGNAL(EnterAgoraClass(QString)), this, SLOT(OnEnterAgoraClassSlot(QString)));
        }
        if (meta->indexOfSignal("CloseLastClass()") >= 0) {
            connect(sender, SIGNAL(CloseLastClass()), this, SLOT(OnCloseLastClassSlot()));
        }
        if (meta->indexOfSignal("emitOnCourseSubscribeMsg(int,QString)") >= 0) {
            connect(sender, SIGNAL(emitOnCourseSubscribeMsg(const int&, const QString&)), this,
                    SIGNAL(emitOnCourseSubscribeMsg(int, QString)));
        }
    }
    // Registered with the data provider for as long as the page lives; ReleaseOutClassPage() takes
    // it back.
    DataProvider::GetInstance()->SetTimeLabelWidget(widget);
    if (widget != nullptr) {
        page->layout()->addWidget(widget);
    }
}

void StackedContentWidget::ReleaseOutClassPage()
{
    if (m_outClassWidget == nullptr) {
        return;
    }
    IOutClassWidget* page = m_outClassWidget;
    // Cleared before the page is destroyed, so a call that comes back in during the destruction
    // finds no page.
    m_outClassWidget = nullptr;
    if (Library().destroy) {
        Library().destroy(page);
    }
    DataProvider::GetInstance()->SetTimeLabelWidget(nullptr);
}

// Any type other than eUserRefresh is passed on as a normal refresh.
void StackedContentWidget::RefreshOutClass(int type)
{
    if (m_outClassWidget != nullptr) {
        m_outClassWidget->RefreshRequest(type == eUserRefresh ? eUserRefresh : eNormalRefresh);
    }
}

void StackedContentWidget::NotifyMainFrameEvent(bool flag)
{
    if (m_outClassWidget == nullptr || m_options.studyCenter) {
        return;
    }
    // The cast may fail, since a page need not implement the teacher interface; the event is then
    // dropped.
    if (auto* teacher = dynamic_cast<ITeacherOutClassWidget*>(m_outClassWidget)) {
        teacher->onMainFrameEventChange(flag ? ITeacherOutClassWidget::eDeviceSettingOpened
                                             : ITeacherOutClassWidget::eDeviceSettingClosed);
    }
}

// Also used on the way back from the class page, which is why that page is released first.
void StackedContentWidget::CreateLoginPage()
{
    ReleaseOutClassPage();
    // Set even when no view is wanted, so that DestroyLoginPage() still resets the manager's
    // sign-in state.
    m_loginPageCreated = true;
    LoginManager* manager = Manager();
    manager->connectLoginState(true);
    connect(manager, &LoginManager::sigChangeMouseShape, this, &StackedContentWidget::OnChangeMouseShape,
            Qt::UniqueConnection);
    if (!m_options.loginView) {
        return;
    }
    QWidget* page = m_pages->widget(kLoginPage);
    // No graphics context is assumed: the page draws in software.
    if (QQuickWindow::sceneGraphBackend() != QLatin1String("software")) {
        // Qt takes the backend only before the first Quick window is made, so this has to precede
        // the widget below.
        QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    }
    m_loginQuickWidget = new widgets::QuickWidget(page);
    m_loginQuickWidget->setObjectName(QStringLiteral("loginQuickWidget"));
    // The context property and the picture provider must be in place before setSource(), because
    // the QML uses them while it loads.
    m_loginQuickWidget->rootContext()->setContextProperty(QStringLiteral("LoginManager"), manager);
    loginpictures::Install(m_loginQuickWidget->engine());
    m_loginQuickWidget->setResizeMode(QQuickWidget::SizeRootObjectToView);
    m_loginQuickWidget->setSource(QUrl(QString::fromLatin1(kLoginPageUrl)));
    for (const QQmlError& error : m_loginQuickWidget->errors()) {
        QZ_LOG(LogLevel::Error, QStringLiteral("sign-in page: %1").arg(error.toString()));
    }
    page->layout()->addWidget(m_loginQuickWidget);
    m_loginQuickWidget->show();
    // What waits for the first paint (the browser engine among it) starts
    // once this page is on the screen.
    ReadyLine::PrintWhenPainted(m_loginQuickWidget, [] { FirstPaint::Reached(); });
}

void StackedContentWidget::DestroyLoginPage()
{
    // Makes repeated calls harmless to the manager: its state is reset once per created page.
    if (!m_loginPageCreated) {
        return;
    }
    m_loginPageCreated = false;
    Manager()->resetLoginState();
    if (m_loginQuickWidget != nullptr) {
        m_loginQuickWidget->setSource(QUrl());
        m_loginQuickWidget->close();
        // Later: the call may come from inside the page's own handler.
        m_loginQuickWidget->deleteLater();
        m_loginQuickWidget = nullptr;
    }
}

// The old page is destroyed first so that sign-in starts from a fresh one; creating it also
// releases the class page.
void StackedContentWidget::ReturnToLoginPage()
{
    DestroyLoginPage();
    CreateLoginPage();
    m_pages->setCurrentIndex(kLoginPage);
    CloseAgoraClass();
}

void StackedContentWidget::OnEnterAgoraClassSlot(QString webQzUrl)
{
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("[AgoraClass] OnEnterAgoraClassSlot url") + QChar(0xFF1A) + webQzUrl);
    // hasRoom may be left empty in the options, and calling an empty function would throw.
    const bool hasRoom = m_options.hasRoom && m_options.hasRoom();
    if (m_agoraClassWidget != nullptr || hasRoom) {
        QZ_LOG(LogLevel::Info, QStringLiteral("[AgoraClass] already in class"));
        MainUIOperation::GetInstance()->NoticeMainMessage(tr("#NOTICE_ALREADY_IN_CLASS"));
        return;
    }
    // Has no parent, so it is a window of its own and must be deleted by hand: in the closed
    // handler below or in CloseAgoraClass().
    m_agoraClassWidget = new AgoraClassWidget(nullptr, m_options.webBrowser);
    AgoraClassWidget* window = m_agoraClassWidget;
    connect(window, &AgoraClassWidget::signalClosed, this, [this, window]() {
        window->deleteLater();
        // The member may already be null or point to a newer window, which must not be forgotten
        // here.
        if (m_agoraClassWidget == window) {
            m_agoraClassWidget = nullptr;
        }
        RefreshOutClass(0);
    });
    // The size the window returns to when the user leaves the maximized state.
    window->setGeometry(0, 0, 800, 600);
    window->LoadLesson(webQzUrl);
    window->showMaximized();
}

void StackedContentWidget::OnCloseLastClassSlot()
{
    CloseAgoraClass();
}

void StackedContentWidget::CloseAgoraClass()
{
    // A lesson window that is not visible is left alone and still counts as being in class.
    if (m_agoraClassWidget == nullptr || !m_agoraClassWidget->isVisible()) {
        return;
    }
    AgoraClassWidget* window = m_agoraClassWidget;
    m_agoraClassWidget = nullptr;
    // Otherwise close() could run the closed handler too, with its refresh of the class page.
    disconnect(window, &AgoraClassWidget::signalClosed, this, nullptr);
    window->close();
    window->deleteLater();
}

// Answers the bridge's question through the reference. A yes also shows the notice, so asking has
// a visible effect.
void StackedContentWidget::OnIsInAgoraClass(bool& inClass)
{
    inClass = m_agoraClassWidget != nullptr;
    if (inClass) {
        MainUIOperation::GetInstance()->NoticeMainMessage(tr("#NOTICE_ALREADY_IN_CLASS"));
    }
}

// Takes things down when the widget closes, ahead of the destructor. Pointers to what is deleted
// are cleared, so the destructor and the other methods skip it.
void StackedContentWidget::UninitControl()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("StackedContentWidget::UninitControl"));
    CloseAgoraClass();
    if (m_userAgreement != nullptr) {
        QZ_LOG(LogLevel::Info, QStringLiteral("user_agreement_->close()"));
        // Only the web view is closed here; the agreement widget itself is deleted in the
        // destructor.
        m_userAgreement->CloseCefWeb();
        m_userAgreement->hide();
    }
    if (m_playCloudWidget != nullptr && m_playCloudWidget->isVisible()) {
        m_playCloudWidget->close();
    }
    ReleaseOutClassPage();
    if (m_contentTopWidget != nullptr) {
        // Both are children of the top layer and die with it two steps further down.
        m_playCloudWidget = nullptr;
        m_skipVideoButton = nullptr;
        m_contentTopWidget->close();
        delete m_contentTopWidget;
        m_contentTopWidget = nullptr;
    }
}

void StackedContentWidget::resizeEvent(QResizeEvent* event)
{
    ContentStackBase::resizeEvent(event);
    if (m_loadingToko != nullptr) {
        // The loading window is positioned in global coordinates and does not watch this widget,
        // so it has to be told. The top layer follows by its own filter.
        m_loadingToko->move(mapToGlobal(QPoint(0, 0)));
        m_loadingToko->resize(size());
    }
}

void StackedContentWidget::closeEvent(QCloseEvent* event)
{
    QZ_LOG(LogLevel::Info, QStringLiteral("closeEvent"));
    // Runs before the base class sees the event, while the pages and the lesson window still
    // exist.
    UninitControl();
    ContentStackBase::closeEvent(event);
}
