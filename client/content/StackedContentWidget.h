#pragma once

#include "classes/OutClassLibrary.h"
#include "content/UserAgreementWidget.h"
#include "mainframe/MainFrameParts.h"
#include "ui/AgoraClassWidget.h"
#include "widgets/MediaPlay.h"

#include <QPointer>
#include <functional>

class ContentTopWidget;
class ImageColorButton;
class IOutClassWidget;
class LoadingTokoWidget;
class LoginManager;
class PlayCloudWidget;
class QQuickWidget;
class QStackedWidget;

// The content area of the main window: four pages, one shown at a time
// (0 start-up video, 1 user agreement, 2 sign-in page, 3 out-of-class page),
// under a transparent top layer (skip button, clouds) and the loading
// window. It runs the start-up sequence (agreement, launch or logo video,
// clouds, sign-in page), shows the out-of-class page once the user is
// signed in and the sequence is over, returns to the sign-in page after a
// sign-out and opens the web classroom window.
//
// The two flags it keeps are "/User/agreement" and "/User/firstStart" of
// the per-user settings file. A video file that is missing ends its step
// at once.
//
// Threads: GUI thread only; the web-class query is answered through a
// direct connection.
class StackedContentWidget : public ContentStackBase
{
    Q_OBJECT
public:
    enum Page
    {
        kVideoPage = 0,
        kAgreementPage = 1,
        kLoginPage = 2,
        kOutClassPage = 3,
    };
    static constexpr int kLaunchVideoLimitMs = 17000;
    static constexpr int kLogoVideoLimitMs = 8000;
    static constexpr int kLogoStartCheckMs = 3000;
    static constexpr int kToastMs = 3000;
    static constexpr const char* kLoginPageUrl = "qrc:/LoginPage/res/LoginPage/main.qml";

    struct Options
    {
        // The student client (else the teacher client).
        bool studyCenter = false;
        // The interface is laid out right to left.
        bool reverse = false;
        // Where "video/" lies.
        QString programFolder;
        OutClassLibrary studentPages;
        OutClassLibrary teacherPages;
        // Null: the process-wide one.
        LoginManager* manager = nullptr;
        // Whether the sign-in page gets its QML view (tests of the
        // sequence leave it out).
        bool loginView = true;
        UserAgreementWidget::Hooks agreement;
        // Whether the class manager holds a room, and the class manager
        // raising SignalEnterAgoraClass(QString) (may be null).
        std::function<bool()> hasRoom;
        QObject* classManager = nullptr;
        AgoraClassWidget::BrowserFactory webBrowser;
        // What the program reads at start.
        static Options Defaults();
    };

    explicit StackedContentWidget(QWidget* parent);
    StackedContentWidget(QWidget* parent, Options options);
    ~StackedContentWidget() override;

    // --- what the main window calls ---
    void ShowLoading() override;
    void HideLoading(int delayMs) override;
    void NotifyMainFrameEvent(bool flag) override;
    void RefreshOutClass(int type) override;
    void OnLoginStateChanged(int state, const QString& notice) override { SetLoginState(state, notice); }
    void ShowLoginPage() override { ReturnToLoginPage(); }

    void SetLoginState(int state, const QString& notice);
    void ReturnToLoginPage();
    void UninitControl();

    // --- state, for the window and tests ---
    int currentIndex() const;
    QStackedWidget* Pages() const { return m_pages; }
    QWidget* Page(int index) const;
    int LoginStateValue() const { return m_loginState; }
    bool StartFinished() const { return m_startFinished; }
    bool VideoStarted() const { return m_playStartVideo; }
    bool CloudStarted() const { return m_playCloud; }
    MediaPlay* Player() const { return m_mediaPlayer; }
    ImageColorButton* SkipButton() const { return m_skipVideoButton; }
    UserAgreementWidget* Agreement() const { return m_userAgreement; }
    QQuickWidget* LoginView() const { return m_loginQuickWidget; }
    bool HasLoginPage() const { return m_loginPageCreated; }
    IOutClassWidget* OutClass() const { return m_outClassWidget; }
    LoadingTokoWidget* Loading() const { return m_loadingToko; }
    ContentTopWidget* TopLayer() const { return m_contentTopWidget; }
    PlayCloudWidget* Clouds() const { return m_playCloudWidget; }
    AgoraClassWidget* WebClass() const { return m_agoraClassWidget; }

signals:
    void OnResizeSignal();

public slots:
    void OnClickArgeemetSlot();
    void OnMediaStatusChangedSlot(MediaStatus status);
    void OnFinishedPlayCloudSlot();
    void ResizeTopChildWidget(int width, int height);
    void OnStopPlayVideo();
    void OnChangeMouseShape(bool bChange);
    void OnEnterAgoraClassSlot(QString webQzUrl);
    void OnCloseLastClassSlot();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void InitControl();
    void ShowNextStatus();
    void PlayStartVideo(const QString& path, int limitMs);
    void OnStartVideoFinished();
    void ShowOutClassPage();
    void CreateOutClassPage();
    void ReleaseOutClassPage();
    void CreateLoginPage();
    void DestroyLoginPage();
    void CloseAgoraClass();
    void OnIsInAgoraClass(bool& inClass);
    const OutClassLibrary& Library() const;
    LoginManager* Manager() const;

    Options m_options;
    QStackedWidget* m_pages = nullptr;
    IOutClassWidget* m_outClassWidget = nullptr;
    LoadingTokoWidget* m_loadingToko = nullptr;
    MediaPlay* m_mediaPlayer = nullptr;
    QWidget* m_videoPage = nullptr;
    // The start-up video's step is still ahead or running.
    bool m_videoStep = true;
    QPointer<AgoraClassWidget> m_agoraClassWidget;
    bool m_playStartVideo = false;
    PlayCloudWidget* m_playCloudWidget = nullptr;
    bool m_playCloud = false;
    QQuickWidget* m_loginQuickWidget = nullptr;
    bool m_loginPageCreated = false;
    UserAgreementWidget* m_userAgreement = nullptr;
    ImageColorButton* m_skipVideoButton = nullptr;
    ContentTopWidget* m_contentTopWidget = nullptr;
    bool m_startFinished = false;
    int m_loginState = 0;
    QMetaObject::Connection m_bridgeQuery;
    QMetaObject::Connection m_classManagerEnter;
};
