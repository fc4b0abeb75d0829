#pragma once

#include "student/OutClassCefBaseWidget.h"
#include "student/QZStudentExport.h"

#include <QString>
#include <memory>

class AudioCommutationBridge;
class QZCefQt;

// The student web pages. They differ only in what the behaviour record
// below says: whether they own a bridge, which calls they relay, how they
// react to the end and failure of a load, and what their page operations
// do. Each concrete class adds its own quit signal, raised once its browser
// has finished closing.
//
// Threads: the GUI thread.
class QZSTUDENT_API StudentCefPage : public OutClassCefBaseWidget
{
    Q_OBJECT
public:
    enum class Relay : int
    {
        None = 1,      // plain calls are ignored
        EmptyHome = 2, // to the bridge; closing an answer page closes the widget
        StartHome = 3, // to the bridge; closing an answer page reloads the start URL
        CloseOnly = 4, // handled here: "h5_native_close_answer_page" closes the widget
    };
    enum class OnLoad : int
    {
        Hide = 1,       // loading layer off after 1500 ms
        Show = 2,       // show the page, then as Hide
        Warn = 3,       // as Show, and the network notice outside -400..-200
        AlwaysWarn = 4, // as Show, and the network notice for every code
        BackButton = 5, // loading layer off at once, go-back button shown
    };
    enum class BrowserOp : int
    {
        Nothing = 1,
        Close = 2,
        CloseAndDrop = 3, // close, then forget the browser
    };
    enum class Refresh : int
    {
        Reload = 1,
        LoadingReload = 2,
        HideButtonLoadingReload = 3,
    };
    struct Behaviour
    {
        const char* name = "";
        bool bridge = false;
        Relay plain = Relay::None;
        bool callbacks = false;
        bool logCalls = false;
        bool loadingAtStart = false;
        bool layout = false;
        bool resizeBrowser = false;
        OnLoad loadEnd = OnLoad::Hide;
        OnLoad loadError = OnLoad::Hide;
        BrowserOp closeWebBrowser = BrowserOp::Nothing;
        Refresh refresh = Refresh::Reload;
        bool releaseDeletes = false;
        BrowserOp closeEvent = BrowserOp::Close;
    };

    ~StudentCefPage() override;

    void CloseWebBrowser() override;
    void RefreshWebPage(bool ignoreCache) override;
    bool CloseWebPage() override;
    void ReleaseWebPage() override;

    const Behaviour& PageBehaviour() const { return behaviour_; }
    QString StartUrl() const { return url_; }
    QZCefQt* Browser() const { return cef_; }
    AudioCommutationBridge* Bridge() const { return bridge_.get(); }

protected:
    StudentCefPage(const Behaviour& behaviour, const QString& url, QWidget* parent);

    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

protected slots:
    void OnJSCallCPlusPlusSlot(QString url, QString id, QString content);
    void OnJSCallbackCallCPlusPlusSlot(QString url, QString id, QString content, int callbackId);
    void OnLoadEndSlot(QString url, bool mainFrame, int httpStatusCode);
    void OnLoadErrorSlot(QString url, bool mainFrame, int errorCode);

private:
    void React(OnLoad variant, int errorCode);
    void TakeBrowser(BrowserOp op);

    const Behaviour behaviour_;
    QString url_;
    QZCefQt* cef_ = nullptr;
    std::unique_ptr<AudioCommutationBridge> bridge_;
};

class QZSTUDENT_API AfterClassQuestionsWidget : public StudentCefPage
{
    Q_OBJECT
public:
    AfterClassQuestionsWidget(QString url, QWidget* parent = nullptr);
signals:
    void SignalQuitAfterClassQuestionsWidget();
};

class QZSTUDENT_API BeforeClassQuestionsWidget : public StudentCefPage
{
    Q_OBJECT
public:
    BeforeClassQuestionsWidget(QString url, QWidget* parent = nullptr);
signals:
    void SignalQuitBeforeClassQuestionsWidget();
};

class QZSTUDENT_API AfterClassReviewWidget : public StudentCefPage
{
    Q_OBJECT
public:
    AfterClassReviewWidget(QString url, QWidget* parent = nullptr);
signals:
    void QuitAfterClassReviewWidget();
};

class QZSTUDENT_API PictureBookMusicWidget : public StudentCefPage
{
    Q_OBJECT
public:
    PictureBookMusicWidget(QString url, QWidget* parent = nullptr);
signals:
    void QuitPictureBookMusicWidget();
};

class QZSTUDENT_API UnitTaskWidget : public StudentCefPage
{
    Q_OBJECT
public:
    UnitTaskWidget(QString url, QWidget* parent = nullptr);
signals:
    void QuitUnitTaskWidget();
};

class QZSTUDENT_API TokoParkWidget : public StudentCefPage
{
    Q_OBJECT
public:
    TokoParkWidget(QString url, QWidget* parent = nullptr);
signals:
    void QuitTokoParkWidget();
};

class QZSTUDENT_API ClassDetailsCommonWebWidget : public StudentCefPage
{
    Q_OBJECT
public:
    ClassDetailsCommonWebWidget(QString url, QWidget* parent = nullptr);
};
