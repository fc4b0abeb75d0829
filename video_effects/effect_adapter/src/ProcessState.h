#pragma once

// What one process holds once the first init has run (the kit's handle and
// controller are never released), and the main-log helper of the adapter.

#include "effect_kit/EffectManager.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace effect_samples {
class BEBeautyEffectVC;
}

namespace HDEffect::detail {

struct ProcessState
{
    std::mutex initLock;
    std::atomic<bool> initialised{false};
    std::atomic<effect_kit::EffectHandle*> handle{nullptr};
    std::atomic<effect_kit::EffectHandleExtras*> extras{nullptr};
    std::atomic<effect_samples::BEBeautyEffectVC*> beauty{nullptr};
    std::vector<std::int32_t> faceTypes;
    std::vector<std::int32_t> reshapeTypes;
    std::map<std::int32_t, std::string> stickers;
    QString programFolder; // tests only
};

ProcessState& processState();

} // namespace HDEffect::detail
