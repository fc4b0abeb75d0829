// The sign-in page's ready line marks the end of a start: it must come once
// the page's first rendered frame has been painted into the widget, not
// while that paint is still to come (a start bench would stop short).
#include "testsupport/TestEnv.h"
#include "utils/ReadyLine.h"

#include <QFile>
#include <QPaintEvent>
#include <QQmlError>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Counts its own paints, as handled by the view itself.
class CountingView : public QQuickWidget
{
public:
    int painted = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QQuickWidget::paintEvent(event);
        ++painted;
    }
};

} // namespace

TEST(ReadyLine, ComesAfterTheViewHasPaintedItsFirstRenderedFrame)
{
    if (QQuickWindow::sceneGraphBackend() != QLatin1String("software")) {
        QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString page = dir.filePath(QStringLiteral("page.qml"));
    QFile file(page);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("import QtQuick 2.12\nRectangle { width: 200; height: 100; color: \"teal\" }\n");
    file.close();

    CountingView view;
    view.setResizeMode(QQuickWidget::SizeRootObjectToView);
    view.setSource(QUrl::fromLocalFile(page));
    ASSERT_TRUE(view.errors().isEmpty()) << view.errors().value(0).toString().toStdString();
    int paintedAtLine = -1;
    int lines = 0;
    ReadyLine::PrintWhenPainted(&view, [&] {
        ++lines;
        paintedAtLine = view.painted;
    });
    view.resize(200, 100);
    view.show();
    ASSERT_TRUE(testsupport::WaitFor([&] { return lines > 0; }, 10000)) << "no first paint";
    EXPECT_GE(paintedAtLine, 1) << "the line came before the view's own paint";

    // Once per process: later paints and a second watch add nothing.
    ReadyLine::PrintWhenPainted(&view, [&] { ++lines; });
    view.update();
    ASSERT_TRUE(testsupport::WaitFor([&] { return view.painted > paintedAtLine; }, 10000));
    EXPECT_EQ(lines, 1);
}
