#pragma once

#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

class ImageColorButton;
class QZCefQt;

// The box of IWebBrowserMessage: an optional title band and close button
// over an embedded page, centred over its anchor (the mask), which it
// closes together with itself.
//
// Threads: GUI thread.
class WebBrowserMessage : public QWidget
{
    Q_OBJECT
public:
    WebBrowserMessage(QString url, QMap<QString, int> resultMap, bool showClose, int titleHeight,
                      QString title, int width, int height, QWidget* anchor);
    ~WebBrowserMessage() override;

    int Result() const { return m_result; }
    void CloseWithResult(int result);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void OnJSCallCPlusPlusSlot(QString url, QString id, QString content);
    void OnLoadEndSlot(QString url, bool mainFrame, int httpStatusCode);
    void OnLoadErrorSlot(QString url, bool mainFrame, int errorCode);

private:
    void Centre();

    QString m_url;
    QMap<QString, int> m_resultMap;
    bool m_showClose = false;
    int m_titleHeight = 0;
    QString m_title;
    int m_boxWidth = 0;
    int m_boxHeight = 0;
    int m_result = 0;
    QPointer<QWidget> m_anchor;
    QPointer<QZCefQt> m_browser;
    ImageColorButton* m_closeButton = nullptr;
};
