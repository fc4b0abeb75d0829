#pragma once

#include <QPointer>
#include <QUrl>
#include <QWidget>
#include <functional>

class ImageColorButton;
class LessonBrowser;
class QTextBrowser;

// Page 1 of the content host while the user agreement is not accepted: the
// agreement as a local page with "agree and continue" and "decline" below
// it. Declining asks once more; addresses the page hands over with
// "cpp_OpenURL" go to the desktop's handler, web and mail addresses only.
// The page shows in the program's browser widget; only when the browser
// engine did not start is it shown as rich text, its links going through the
// same check.
//
// Threads: GUI thread only.
class UserAgreementWidget : public QWidget
{
    Q_OBJECT
public:
    struct Hooks
    {
        // Makes the page's browser; empty or null: the text fallback.
        std::function<LessonBrowser*(QWidget* parent)> makeBrowser;
        // The decline question: 0 closed, 1 leave, 2 agree after all.
        std::function<int()> askDecline;
        std::function<void(const QUrl&)> openUrl;
        // Closes the main window (the user left).
        std::function<void()> closeMainWindow;
        static Hooks Defaults();
    };

    explicit UserAgreementWidget(QWidget* parent = nullptr);
    UserAgreementWidget(QWidget* parent, Hooks hooks);

    // The page address for a program folder, language and edition.
    static QString PageAddress(const QString& programFolder, const QString& lang, bool abroad);
    // Whether a page may hand this address to the desktop.
    static bool IsOpenableAddress(const QUrl& url);

    void CloseCefWeb();
    LessonBrowser* Browser() const { return m_browser; }
    QTextBrowser* TextPage() const { return m_textPage; }
    ImageColorButton* OkButton() const { return m_buttonOk; }
    ImageColorButton* CancelButton() const { return m_buttonCancel; }
    QString Address() const { return m_address; }

signals:
    void OnClickArgeemetSignal();

public slots:
    void OnJSCallCPlusPlusSlot(QString url, QString id, QString content);
    void OnClickNotArgeementSlot();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    ImageColorButton* MakeButton(const QString& picture, const QString& text, const QColor& color);

    Hooks m_hooks;
    ImageColorButton* m_buttonOk = nullptr;
    ImageColorButton* m_buttonCancel = nullptr;
    QPointer<LessonBrowser> m_browser;
    QTextBrowser* m_textPage = nullptr;
    QString m_address;
};
