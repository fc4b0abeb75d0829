#pragma once

#include <atomic>

class SVCManager;

// What the seams' adapters hold instead of the façade itself: the façade
// clears it before it goes, and an adapter called afterwards does nothing.
struct SVCFacadeLink
{
    std::atomic<SVCManager*> facade{nullptr};
};
