// The sensing object: the reset at uninitialisation and the network
// handler's gates feeding its detectors.
#include "media/AVRTHostObject.h"
#include "media/QZRoomIntelliSense.h"

#include <gtest/gtest.h>

namespace {

using States = std::vector<std::pair<int, int>>;

// Notes what the detectors and the reset report, then speaks on the bus.
class RecordingSense : public QZRoomIntelliSense
{
public:
    void OnAudioDetectorState(EISSUBSTATE subState, EISSTATE state) override
    {
        audio.emplace_back(subState, state);
        QZRoomIntelliSense::OnAudioDetectorState(subState, state);
    }
    void OnVideoDetectorState(EISSUBSTATE subState, EISSTATE state) override
    {
        video.emplace_back(subState, state);
        QZRoomIntelliSense::OnVideoDetectorState(subState, state);
    }
    States audio;
    States video;
};

TEST(IntelliSenseTest, UninitResetsTheThreeAudioSubStatesOnly)
{
    RecordingSense sense;
    sense.InitIntelliSense();
    sense.UninitQZRoom();
    EXPECT_TRUE(sense.audio.empty());
    sense.UninitIntelliSense();
    EXPECT_EQ((States{{7, 100}, {6, 100}, {5, 100}}), sense.audio);
    EXPECT_TRUE(sense.video.empty());
}

TEST(IntelliSenseTest, NetworkHandlerFeedsTheAudioDetectorEveryThreeSecondsUntilDetached)
{
    RecordingSense sense;
    CAVNetworkCBHandler* raw = nullptr;
    ASSERT_TRUE(com::Succeeded(CAVNetworkCBHandler::Create(&raw)));
    auto handler = com::ComPtr<CAVNetworkCBHandler>::Adopt(raw);
    quint32 now = 1;
    handler->SetTickSource([&] { return now; });
    handler->SetIntelliSense(&sense);
    const std::int32_t ints[2] = {50, 1};
    const double reals[3] = {0.0, 0.0, 0.0};
    // The detector reports all three on its second evaluation.
    for (const quint32 t : {1u, 3100u, 4000u, 6000u}) {
        now = t;
        handler->Evaluate(ints, reals, nullptr, nullptr);
    }
    EXPECT_TRUE(sense.audio.empty()) << "3100 fed once; 4000 and 6000 are inside the gate";
    now = 6200;
    handler->Evaluate(ints, reals, nullptr, nullptr);
    EXPECT_EQ((States{{5, 0}, {6, 0}, {7, 0}}), sense.audio);

    sense.audio.clear();
    handler->Detach();
    for (const quint32 t : {20000u, 30000u}) {
        now = t;
        handler->Evaluate(ints, reals, nullptr, nullptr);
    }
    EXPECT_TRUE(sense.audio.empty());
}

} // namespace
