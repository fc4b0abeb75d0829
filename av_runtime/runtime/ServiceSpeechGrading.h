#pragma once

// The speech grading service object: one speech grader of its own, made by
// Create and driven directly, without a runtime, a login or a room. Every
// operation answers S_OK; failures reach the caller only as result texts.
//
// Threads: the caller's; the grader's texts arrive on the speech engine's
// thread. Callers drive one object from one thread.

#include "adapter/SpeechGrading.h"
#include "avrt/ServiceSpeechGrading.h"
#include "com/Object.h"

#include <memory>

namespace avrt {

class CServiceSpeechGrading : public com::ObjectRoot,
                              public AVRT::IServiceSpeechGrading,
                              public AVRT::IServiceSpeechGradingHelper
{
public:
    using Interfaces = com::InterfaceMap<AVRT::IServiceSpeechGrading, AVRT::IServiceSpeechGradingHelper>;

    ~CServiceSpeechGrading();

    com::HRESULT Create(std::uint8_t sdkType, std::uint64_t userId, std::uint64_t classId, std::int32_t value,
                        std::int32_t gradingType) override;
    com::HRESULT Destroy() override;
    com::HRESULT Begin(const char16_t* content, std::function<void(int, const char*)> onResult) override;
    com::HRESULT End(const char16_t* content) override;
    com::HRESULT PlayWav(const char16_t* path) override;
    com::HRESULT StopPlayWav() override;

    bool Begun() const { return m_bBegun != 0; }
    CSpeechGrading* Grader() const { return m_pGrading.get(); }

private:
    std::unique_ptr<CSpeechGrading> m_pGrading;
    int m_bBegun = 0;
};

} // namespace avrt
