/*
 * Exercises the shared bridge through which parts of the program ask and tell each other things by
 * signals alone. An answer comes back through a bool reference or a second signal, and the asker
 * can read it right after its emit because the handlers run inside that emit. Receivers are local
 * objects, so their connections end with the test and do not linger on the shared bridge.
 */
#include "common/MainCommonBridge.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

// The enumerations are only declared here (int underneath); values pass
// through the bridge by cast, whatever names their owners give them.
const EEnterRoomMode kDemoClass = static_cast<EEnterRoomMode>(1);
const ECourseStyle kOpenClass = static_cast<ECourseStyle>(1);

TEST(MainCommonBridgeTest, QueriesAnswerThroughDirectConnections)
{
    MainCommonBridge* bridge = MainCommonBridge::GetInstance();
    EXPECT_EQ(bridge, MainCommonBridge::GetInstance());
    EXPECT_EQ(bridge->thread(), QCoreApplication::instance()->thread());

    // The class manager answers "is a class open?" before emit returns.
    QObject manager;
    // Left at the default connection type, which is direct here because manager lives in the
    // emitting thread. The answer is a nested emit, finished before the outer one returns.
    QObject::connect(bridge, &MainCommonBridge::SignalIsInClass, &manager, [bridge]() {
        // The signal takes a bool reference, so it needs a variable and not a literal.
        bool res = true;
        emit bridge->SignalInClassRes(res);
    });
    bool inClass = false;
    QObject asker;
    QObject::connect(
        bridge, &MainCommonBridge::SignalInClassRes, &asker, [&](bool& res) { inClass = res; },
        Qt::DirectConnection);
    emit bridge->SignalIsInClass();
    EXPECT_TRUE(inClass);

    QObject host;
    QObject::connect(
        bridge, &MainCommonBridge::SignalIsInAgoraClass, &host, [](bool& res) { res = true; },
        Qt::DirectConnection);
    // Starts as false, so a true can only have been written by the handler.
    bool agora = false;
    emit bridge->SignalIsInAgoraClass(agora);
    EXPECT_TRUE(agora);
}

TEST(MainCommonBridgeTest, OverloadsAndCourseSignalsCarryTheirValues)
{
    MainCommonBridge* bridge = MainCommonBridge::GetInstance();
    QString json;
    int mode = -1;
    QObject receiver;
    QObject::connect(bridge,
                     qOverload<const QString&, EEnterRoomMode>(&MainCommonBridge::SignalEnterClassCourseJson),
                     &receiver, [&](const QString& text, EEnterRoomMode m) {
                         json = text;
                         mode = m;
                     });
    COURSEID cid = 0;
    int style = -1;
    QObject::connect(bridge, &MainCommonBridge::SignalEnterClassCourseByCidAndStyle, &receiver,
                     [&](COURSEID c, ECourseStyle s) {
                         cid = c;
                         style = s;
                     });
    emit bridge->SignalEnterClassCourseJson("{\"cid\":1}", kDemoClass);
    // The receiver is connected to the two-argument overload only, so this text must not replace
    // the JSON.
    emit bridge->SignalEnterClassCourseJson("one-argument form");
    // The id needs more than 32 bits; cut to an int it would arrive as 7.
    emit bridge->SignalEnterClassCourseByCidAndStyle(0x0100000000000007ull, kOpenClass);
    EXPECT_EQ(json, "{\"cid\":1}");
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(cid, 0x0100000000000007ull);
    EXPECT_EQ(style, 1);

    QSignalSpy toast(bridge, &MainCommonBridge::ShowToastMessageSignal);
    emit bridge->ShowToastMessageSignal("saved", 2000);
    ASSERT_EQ(toast.count(), 1);
    EXPECT_EQ(toast.at(0).at(1).toInt(), 2000);
}
