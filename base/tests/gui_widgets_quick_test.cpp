// Our Qt Quick view going away after it drew a picture: what it drew goes with
// it, whether it is still shown or was hidden first (a chat bubble, a popup).
// Qt keeps a texture it never frees for each picture the view drew; under the
// leak checker such a texture fails the run at its end.
#include "testsupport/TestEnv.h"
#include "widgets/QuickWidget.h"

#include <QFile>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// A page that shows one red picture, 40 x 30.
QUrl MakePage(const QTemporaryDir& dir)
{
    QImage image(40, 30, QImage::Format_ARGB32);
    image.fill(Qt::red);
    const QString picture = dir.filePath("red.png");
    image.save(picture);
    const QString page = dir.filePath("Page.qml");
    QFile file(page);
    file.open(QIODevice::WriteOnly);
    QTextStream(&file) << "import QtQuick 2.12\nImage { width: 40; height: 30; source: \""
                       << QUrl::fromLocalFile(picture).toString() << "\" }\n";
    return QUrl::fromLocalFile(page);
}

TEST(QuickViewEnd, ItsPicturesGoWithItShownOrHidden)
{
    // The scene graph the pages draw with, chosen before the first window.
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QUrl page = MakePage(dir);
    // The hidden one last: a later view's frames would free what it left.
    for (const bool hiddenFirst : {false, true}) {
        SCOPED_TRACE(hiddenFirst ? "hidden before it goes" : "shown when it goes");
        auto* view = new widgets::QuickView();
        view->setSource(page);
        ASSERT_EQ(view->status(), QQuickView::Ready);
        QSignalSpy drawn(view, &QQuickWindow::frameSwapped);
        view->show();
        ASSERT_TRUE(testsupport::WaitFor([&]() { return drawn.count() > 0; }));
        // It drew the picture, so Qt holds a texture for it.
        EXPECT_EQ(view->rootObject()->property("status").toInt(), 1) << "the picture is loaded (Image.Ready)";
        if (hiddenFirst) {
            view->hide();
        }
        delete view;
    }
}

} // namespace
