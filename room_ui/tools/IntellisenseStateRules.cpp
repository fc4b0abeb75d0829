#include "IntellisenseStateRules.h"

namespace {

using W = IntelliSenseQZState;

} // namespace

int IntellisenseStateRules::WindowAlarm(const QVector<int>& window, int count)
{
    if (window.isEmpty()) {
        return 0;
    }
    int seen = 0;
    for (int sample : window) {
        if (seen >= count) {
            return 1;
        }
        seen += sample == 1 ? 1 : 0;
    }
    return seen >= count ? 1 : 0;
}

int IntellisenseStateRules::MicData(const IntelliSenseQZState& state)
{
    if (state[W::MicRight] == IS_SUB_NOT_PERMITTED) {
        return IS_STATE_NORMAL;
    }
    if (state[W::MicOpen] == IS_SUB_CLOSED) {
        return IS_STATE_ABNORMAL;
    }
    if (state[W::MicOpen] == IS_SUB_OPEN_LOW_VOLUME) {
        return IS_STATE_LOW_VOLUME;
    }
    return state[W::MicStream];
}

int IntellisenseStateRules::SpeakerData(const IntelliSenseQZState& state)
{
    if (state[W::SpeakerOpen] == IS_SUB_CLOSED) {
        return IS_STATE_ABNORMAL;
    }
    if (state[W::SpeakerOpen] == IS_SUB_OPEN_LOW_VOLUME) {
        return IS_STATE_LOW_VOLUME;
    }
    return IS_STATE_NORMAL;
}

int IntellisenseStateRules::NetData(const IntelliSenseQZState& state)
{
    auto worst = [](int a, int b) {
        if (a == IS_STATE_BAD || b == IS_STATE_BAD) {
            return int(IS_STATE_BAD);
        }
        if (a == IS_STATE_POOR || b == IS_STATE_POOR) {
            return int(IS_STATE_POOR);
        }
        return 0;
    };
    if (state[W::MicOpen] == IS_SUB_OPEN) {
        if (const int up = worst(state[W::AudioUpLoss], state[W::VideoUpLoss])) {
            return up;
        }
    }
    if (state[W::SpeakerOpen] == IS_SUB_OPEN) {
        if (const int down = worst(state[W::AudioDownLoss], state[W::VideoDownLoss])) {
            return down;
        }
    }
    return worst(state[W::AudioDelay], state[W::VideoDelay]);
}

int IntellisenseStateRules::CameraData(const IntelliSenseQZState& state, bool videoRoom)
{
    if (!videoRoom) {
        return IS_STATE_NORMAL;
    }
    if (state[W::CameraOpen] == IS_SUB_CLOSED) {
        return IS_STATE_ABNORMAL;
    }
    return state[W::CameraData];
}
