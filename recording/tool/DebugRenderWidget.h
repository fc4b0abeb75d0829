#pragma once

#include <QWidget>

class Application;
class QTextBrowser;

// The debug render view: the latest frame scaled into the window, the page's
// console lines over its top 200 pixels.
class DebugRenderWidget : public QWidget
{
public:
    explicit DebugRenderWidget(QWidget* parent = nullptr);
    void setApplication(Application* application) { m_application = application; }
    void appendText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Application* m_application = nullptr;
    QTextBrowser* m_text = nullptr;
};
