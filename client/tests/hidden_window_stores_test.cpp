// Hidden top-level windows give back their backing stores, and get one of
// their size again when shown.
#include "testsupport/TestEnv.h"
#include "utils/HiddenWindowStores.h"

#include <QApplication>
#include <QBackingStore>
#include <QPainter>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

class Painted : public QWidget
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        ++paints;
        QPainter(this).fillRect(rect(), Qt::darkCyan);
    }
};

QSize StoreSize(QWidget& window)
{
    return window.backingStore() != nullptr ? window.backingStore()->size() : QSize();
}

} // namespace

TEST(HiddenWindowStoresTest, HiddenWindowsGiveTheirStoreBackAndShownOnesGetItAgain)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    hiddenwindowstores::Install(app);
    hiddenwindowstores::Install(app);
    EXPECT_EQ(app->findChildren<QObject*>(QStringLiteral("hiddenWindowStores")).size(), 1);

    Painted window;
    window.resize(320, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(testsupport::WaitFor([&] { return window.paints > 0; }, 5000));
    EXPECT_EQ(StoreSize(window), QSize(320, 200));

    window.hide();
    EXPECT_EQ(StoreSize(window), QSize(1, 1));

    const int paints = window.paints;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(testsupport::WaitFor([&] { return window.paints > paints; }, 5000));
    EXPECT_EQ(StoreSize(window), QSize(320, 200));
}
