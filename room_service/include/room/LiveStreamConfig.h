#pragma once

#include <string>

// The live-stream configuration a room hands to its state observers when a
// push or recording may start (the room state hub passes it on untouched).
struct SLiveStreamConfig
{
    std::string prefix;
    std::string wskey; // empty: the address is not signed
    int height = 720;
    int width = 960;
    int fps = 30;
    int bitrateKbps = 500;
    int gop = 1;
};
