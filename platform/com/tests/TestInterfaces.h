#pragma once

// Interfaces of the test component library, shared by the library and the
// tests that load it.

#include "com/ConnectionPoint.h"

struct ICounter : com::IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{3C1F7A52-0B6E-4D1A-9E27-5A4C8D2B6F01}");

    // The library's own count, kept in a static: 1 on the first call after
    // every load.
    virtual int Next() = 0;
    // Objects of the library alive now.
    virtual int Alive() = 0;
};

struct ITicks : com::IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{3C1F7A52-0B6E-4D1A-9E27-5A4C8D2B6F02}");

    virtual com::HRESULT OnTick(int value) = 0;
};

struct ITicksSource : com::IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{3C1F7A52-0B6E-4D1A-9E27-5A4C8D2B6F03}");

    // Relays OnTick(value) to every sink advised on the ITicks point.
    virtual void Fire(int value) = 0;
};

constexpr com::CLSID CLSID_TestCounter = com::ParseGuid("{3C1F7A52-0B6E-4D1A-9E27-5A4C8D2B6F10}");
constexpr com::CLSID CLSID_TestTicks = com::ParseGuid("{3C1F7A52-0B6E-4D1A-9E27-5A4C8D2B6F11}");
