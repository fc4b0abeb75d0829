#pragma once

// The speech grading service object: direct use of one speech grader
// without a runtime, a login or a room, for callers in the same process
// (Begin takes a function object).

#include "com/Unknown.h"

#include <cstdint>
#include <functional>

namespace AVRT {

constexpr com::CLSID SID_ServiceSpeechGrading = com::ParseGuid("{3EB995EB-2D52-4AC2-9365-3FEA03C655F7}");

struct IServiceSpeechGrading : com::IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{FDD2FB84-180A-44E3-B40C-BD8D432C1079}");

    virtual com::HRESULT Create(std::uint8_t sdkType, std::uint64_t userId, std::uint64_t classId,
                                std::int32_t value, std::int32_t gradingType) = 0;
    virtual com::HRESULT Destroy() = 0;
};

struct IServiceSpeechGradingHelper : com::IUnknown
{
    static constexpr com::GUID kIid = com::ParseGuid("{C306D95D-4770-4EC4-B129-6C1824BCA069}");

    virtual com::HRESULT Create(std::uint8_t sdkType, std::uint64_t userId, std::uint64_t classId,
                                std::int32_t value, std::int32_t gradingType) = 0;
    virtual com::HRESULT Destroy() = 0;
    virtual com::HRESULT Begin(const char16_t* content, std::function<void(int, const char*)> onResult) = 0;
    virtual com::HRESULT End(const char16_t* content) = 0;
    virtual com::HRESULT PlayWav(const char16_t* path) = 0;
    virtual com::HRESULT StopPlayWav() = 0;
};

} // namespace AVRT
