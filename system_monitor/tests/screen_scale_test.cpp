// The monitor's high-DPI rule, and the screen it reads before Qt starts.
#include "ScreenScale.h"

#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>

using sysmon::ScreenFacts;

TEST(ScreenScale, ScalingStaysOffOnlyOnASharpFullHdScreen)
{
    struct Case
    {
        ScreenFacts screen;
        bool scaled;
    };
    for (const Case c :
         {Case{{144, 1920, 1080}, false}, Case{{140, 1920, 1080}, false}, Case{{139, 1920, 1080}, true},
          Case{{96, 1920, 1080}, true}, Case{{144, 1920, 1200}, true}, Case{{144, 2560, 1440}, true},
          Case{{192, 1080, 1920}, true}, Case{{0, 0, 0}, true}}) {
        EXPECT_EQ(c.scaled, sysmon::WantsHighDpiScaling(c.screen))
            << c.screen.logicalDpi << " " << c.screen.width << "x" << c.screen.height;
    }
}

TEST(ScreenScale, TheScreenReadDirectlyIsTheOneQtSees)
{
    ScreenFacts facts;
    ASSERT_TRUE(sysmon::ReadScreenFacts(&facts)) << "needs the X server the test runs under";
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(nullptr, screen);
    EXPECT_EQ(screen->geometry().width() * screen->devicePixelRatio(), facts.width);
    EXPECT_EQ(screen->geometry().height() * screen->devicePixelRatio(), facts.height);
    EXPECT_NEAR(screen->logicalDotsPerInchX() * screen->devicePixelRatio(), facts.logicalDpi, 1.0);
}

TEST(ScreenScale, NoDisplayReadsNothing)
{
    const QByteArray display = qgetenv("DISPLAY");
    qputenv("DISPLAY", ":4242");
    ScreenFacts facts;
    EXPECT_FALSE(sysmon::ReadScreenFacts(&facts));
    qputenv("DISPLAY", display);
}
