#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

class QWidget;

// Version roll-back. After each sign-in the caption bar has the controller
// ask for the back-end's roll-back offer; when the offer names this build
// as its grey version, the roll-back entry appears and the model fetches,
// in the background, the form page package and the installer of the
// roll-back version. The page (a browser dialog) lets the user fill in a
// form, which the model submits; when the page closes asking for the
// roll-back, the model starts the installer silently. Both downloads must
// match the SHA-256 and Ed25519 signature the offer announced (key: the
// setting "/UPDATE/PackageKeyFile" of the common config.ini) before the
// package is unpacked or the installer started.
//
// Threads: GUI thread only; the HTTP client and downloader deliver their
// replies queued on the model's thread.

// The form page: a browser dialog. Only this face is used, so the browser
// widget stays out of the model and controller.
class IVerBackPage
{
public:
    virtual ~IVerBackPage() = default;
    virtual void ShowPage(const QString& pagePath) = 0;
    virtual void RunScript(const QString& script) = 0;
    virtual bool IsPageVisible() const = 0;
    virtual void ClosePage() = 0;
};

class VerBackModel : public QObject
{
    Q_OBJECT
public:
    static constexpr unsigned long kOfferId = 903;
    static constexpr unsigned long kSubmitId = 904;
    static constexpr unsigned long kPageZipId = 905;
    static constexpr unsigned long kInstallerId = 906;
    // The offer and the submission, as their neighbours: a stalling server
    // must not pin a pool thread (and the process's end).
    static constexpr int kRequestTimeoutMs = 30000;
    static constexpr int kPageZipTimeoutMs = 300000;
    static constexpr int kInstallerTimeoutMs = 1200000;

    // Starts the verified installer with its argument vector without
    // waiting on it; started tells whether it runs.
    using Launcher = std::function<void(const QString& program, const QStringList& arguments,
                                        std::function<void(bool started)> started)>;

    explicit VerBackModel(QObject* parent = nullptr);
    ~VerBackModel() override;
    void SetLauncher(Launcher launcher) { m_launcher = std::move(launcher); }
    void SetRequestTimeoutMs(int timeoutMs) { m_requestTimeoutMs = timeoutMs; }

    void RequestVerBackInfo();
    void SubmitContent(const QString& content);
    void OnCloseSubmitWebPage(const QString& text);

    QString PagePath() const { return m_pagePath; }
    QString InstallerPath() const { return m_installerPath; }
    QString GrayVersion() const { return m_grayVersion; }
    QString RollbackVersion() const { return m_rollbackVersion; }
    bool IsInstallRequested() const { return m_installRequested; }
    bool IsInstallerDownloading() const { return m_installerDownloading; }

    // The build this part compares the grey version with.
    static QString BuildVersion();

signals:
    void emitShowBackButton();
    void emitSubmitRes(int res, QString str);

public slots:
    void OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data, QVariant var_task_data);
    void OnDownloadResponse(unsigned long ul_task_id, bool res, QString qs_path, QVariant var_task_data);

private:
    void DownloadHtmlZip();
    void DownloadInstallPack();
    void UnzipHtmlZip();
    void RunInstallPack();
    bool Verify(const QString& path, const QString& sha256, const QString& signature, const char* what) const;

    QString m_offerUrl;
    QString m_submitUrl;
    QString m_grayVersion;
    QString m_rollbackVersion;
    QString m_zipUrl;
    QString m_zipSha256;
    QString m_zipSignature;
    QString m_installerUrl;
    QString m_installerSha256;
    QString m_installerSignature;
    QString m_zipName;
    QString m_installerName;
    QString m_pagePath;
    QString m_installerPath;
    bool m_installRequested = false;
    bool m_installerDownloading = false;
    int m_requestTimeoutMs = kRequestTimeoutMs;
    Launcher m_launcher;
};

class VerBackController : public QObject
{
    Q_OBJECT
public:
    using PageFactory = std::function<IVerBackPage*(QWidget* parent)>;

    // Without a page factory the page is the browser dialog
    // (VerBackWebPage). When this process shows no pages the entry still
    // shows and the downloads run, but no page opens.
    explicit VerBackController(QWidget* pageParent, PageFactory factory = {}, QObject* parent = nullptr);
    ~VerBackController() override;

    VerBackModel* Model() const { return m_model.get(); }
    void RequestVerBackInfo();
    void OnShowVerBackWebPage();
    void OnHideVerBackWebPage();

    // A call of the page ("BackVersion_Submit", "BackVersion_Close", ...).
    void OnPageCall(const QString& id, const QString& content);
    // The browser has closed: the page is released.
    void OnBrowserCloseComplete();

    // The script that answers a submission in the page, its arguments
    // JSON-escaped.
    static QString SubmitAnswerScript(int ret, const QString& message);

signals:
    void emitShowVerBackBtn();

private:
    void OnSubmitRes(int res, const QString& message);

    std::shared_ptr<VerBackModel> m_model;
    QWidget* m_pageParent = nullptr;
    PageFactory m_factory;
    std::unique_ptr<IVerBackPage> m_page;
};
