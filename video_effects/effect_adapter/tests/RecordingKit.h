#pragma once

// A kit that records every call on its handle as text (paths relative to the
// resource folder) and "processes" a frame by inverting its bytes.

#include "effect_kit/EffectManager.h"
#include "effect_samples/BEKit.h"

#include <mutex>
#include <string>
#include <vector>

namespace effect_test {

struct Recorder
{
    std::string resource; // ends with "/"
    bool ready = true;
    bool noOutput = false;

    void add(std::string line);
    std::vector<std::string> calls();
    void clear();
    // Calls since the last clear that start with prefix.
    std::vector<std::string> starting(const std::string& prefix);

private:
    std::mutex m_lock;
    std::vector<std::string> m_calls;
};

Recorder& recorder();
const effect_samples::BEEffectKit& recordingKit();

} // namespace effect_test
