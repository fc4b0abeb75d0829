// The recommendation of the classic check after sign-in: when the user file
// makes it due, and the bar itself on a real event loop (the answer "Check
// now" is taken by a real client in the harness tests).
#include "common/AppPaths.h"
#include "config/IniManager.h"
#include "device_setting/classic/ClassicDeviceCheckOpener.h"
#include "testsupport/TestEnv.h"

#include <QApplication>
#include <QFrame>
#include <QMainWindow>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// A key of the user file as a fresh profile has it (absent) or with a value.
void Store(const QString& key, const char* value)
{
    if (value == nullptr) {
        QSettings settings(AppPaths::UserIniPath(), QSettings::IniFormat);
        settings.remove(key.mid(1));
        settings.sync();
    } else {
        IniManager::SetConfigIniValue(key, QString::fromLatin1(value));
    }
}

TEST(ClassicCheckOffer, RecommendedWhileTheUserFileHoldsNoPassedCheck)
{
    struct Case
    {
        const char* gpu;
        const char* ok;
        bool recommended;
    };
    const Case cases[] = {
        {nullptr, nullptr, true}, // a new profile reads "0" for both
        {"1", nullptr, true},     // the animation passed, the devices never checked
        {nullptr, "1", true},     {"0", "1", true}, {"1", "0", true}, // the last check failed
        {"1", "1", false},
    };
    for (const Case& c : cases) {
        Store(QStringLiteral("/AUTOTEST/ISGPUTEST"), c.gpu);
        Store(QStringLiteral("/AUTOTEST/ISTESTOK"), c.ok);
        EXPECT_EQ(devicesetting::ClassicCheckRecommended(), c.recommended)
            << (c.gpu ? c.gpu : "unset") << " " << (c.ok ? c.ok : "unset");
    }
}

TEST(ClassicCheckOffer, BarAtTheFootOnceAndNotNowOpensNothing)
{
    QWidget frame;
    frame.resize(800, 500);
    frame.show();
    ASSERT_TRUE(devicesetting::OfferClassicCheck(&frame));
    auto* bar = frame.findChild<QFrame*>(QStringLiteral("ClassicCheckOffer"));
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->geometry().bottom(), frame.height() - 1);
    EXPECT_EQ(bar->width(), frame.width());
    frame.resize(1000, 600);
    EXPECT_EQ(bar->geometry().bottom(), 599);
    EXPECT_EQ(bar->width(), 1000);
    // Once a run: a second sign-in does not ask again.
    EXPECT_FALSE(devicesetting::OfferClassicCheck(&frame));

    QPushButton* no = bar->findChild<QPushButton*>(QStringLiteral("ClassicCheckOfferNo"));
    ASSERT_NE(no, nullptr);
    QTest::mouseClick(no, Qt::LeftButton);
    EXPECT_FALSE(bar->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(frame.findChild<QFrame*>(QStringLiteral("ClassicCheckOffer")), nullptr);
}

// On the main window the bar joins the content's column at its foot: what
// stands on the content's foot (the timetable's round entries) is lifted
// above it, not covered, and gets its room back when the bar goes.
TEST(ClassicCheckOffer, OnTheMainWindowTheBarTakesItsOwnRowBelowTheContent)
{
    QMainWindow frame;
    auto* central = new QWidget(&frame);
    frame.setCentralWidget(central);
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* content = new QWidget(central);
    column->addWidget(content);
    auto* entry = new QWidget(content);
    const auto standOnTheFoot = [&] {
        entry->setGeometry(content->width() / 2, content->height() - 60, 60, 60);
    };
    frame.resize(800, 500);
    frame.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frame));
    const int fullHeight = content->height();
    ASSERT_TRUE(devicesetting::OfferClassicCheck(&frame));
    auto* bar = frame.findChild<QFrame*>(QStringLiteral("ClassicCheckOffer"));
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(testsupport::WaitFor([&] { return content->height() < fullHeight; }));
    standOnTheFoot();
    const QRect entryOnWindow(entry->mapTo(&frame, QPoint(0, 0)), entry->size());
    const QRect barOnWindow(bar->mapTo(&frame, QPoint(0, 0)), bar->size());
    EXPECT_FALSE(entryOnWindow.intersects(barOnWindow));
    EXPECT_EQ(barOnWindow.bottom(), frame.height() - 1);
    EXPECT_EQ(barOnWindow.width(), frame.width());
    QTest::mouseClick(bar->findChild<QPushButton*>(QStringLiteral("ClassicCheckOfferNo")), Qt::LeftButton);
    EXPECT_TRUE(testsupport::WaitFor([&] { return content->height() == fullHeight; }));
}

} // namespace
