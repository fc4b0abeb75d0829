#include "config/HostTable.h"
#include "config/IniManager.h"
#include "helpers/StrategyFixtures.h"
#include "room_ui/QZRoom.h"
#include "strategy/STRUNAManager.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// The strategy engine's store as the update cycle leaves it, with the
// "VDDECORATION" node switched on.
TEST(QZRoomFeaturesTest, VideoDressFollowsTheDecorationNode)
{
    for (HostKey key : {HostKey::StrunaStaticHost, HostKey::StrunaNotifyHost, HostKey::StrunaSyncHost}) {
        IniManager::SetCommonConfigIniValue(HostTable::SettingPath(key),
                                            QStringLiteral("http://127.0.0.1:9"));
    }
    const QString base =
        QStringLiteral("changebook;video_zoomout;1v1h5book;1v1_video_wall;sdkswitch;emoji;"
                       "1v1h5star;cc_control_room_change_book;1v1_2020_platfrom;support_new_qzp;"
                       "cocoschangebook;");
    // The store is read when the engine first starts: written before.
    const QString store = IniManager::GetSTRUNA2SavePath();
    ASSERT_TRUE(strategytest::WriteText(store + "sub/decoration.json", R"({"enable":true})"));
    ASSERT_TRUE(strategytest::WriteText(
        store + "Strategy.json",
        strategytest::StrategyList({strategytest::Strategy(1, "VDDECORATION", "", 0, "decoration.json")})));
    // Without the user's condition nothing is enabled.
    QZRoom room;
    QString features = QStringLiteral("old;");
    ASSERT_TRUE(room.GetFeatures(features));
    EXPECT_EQ(features, base);

    STRUNAManager::GetInstance()->SetCondition("{}");
    ASSERT_TRUE(room.GetFeatures(features));
    EXPECT_EQ(features, base + "videodress;");

    QFile::remove(store + "Strategy.json");
    strategytest::WaitForHttpIdle();
}

} // namespace
