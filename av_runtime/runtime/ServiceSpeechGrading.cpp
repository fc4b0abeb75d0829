/*
 * Passes each call on to one speech grader that it owns from Create until Destroy. While there is
 * no grader, the calls do nothing and still answer S_OK. Begin and End also keep a flag that tells
 * whether a grading is under way.
 */
#include "runtime/ServiceSpeechGrading.h"

#include "base/LogBase.h"

namespace avrt {

namespace {

std::u16string Text(const char16_t* text)
{
    // Building a string from a null pointer is undefined, so null becomes empty text.
    return text != nullptr ? std::u16string(text) : std::u16string();
}

} // namespace

CServiceSpeechGrading::~CServiceSpeechGrading()
{
    m_pGrading.reset();
}

com::HRESULT CServiceSpeechGrading::Create(std::uint8_t sdkType, std::uint64_t userId, std::uint64_t classId,
                                           std::int32_t value, std::int32_t gradingType)
{
    // A second Create keeps the grader it finds and ignores the new arguments; only a Destroy in
    // between lets them take effect.
    if (!m_pGrading) {
        m_pGrading =
            std::make_unique<CSpeechGrading>(sdkType, userId, classId, value, gradingType, classId != 0);
    }
    return com::S_OK;
}

com::HRESULT CServiceSpeechGrading::Destroy()
{
    m_pGrading.reset();
    return com::S_OK;
}

com::HRESULT CServiceSpeechGrading::Begin(const char16_t* content,
                                          std::function<void(int, const char*)> onResult)
{
    WriteAVRTLogW(u"CServiceSpeechGrading::Begin content:%s", content != nullptr ? content : u"");
    if (m_pGrading) {
        m_pGrading->Begin(Text(content), onResult);
        m_bBegun = 1;
    }
    return com::S_OK;
}

com::HRESULT CServiceSpeechGrading::End(const char16_t* content)
{
    // Cleared ahead of the test, so End resets the flag even without a grader.
    m_bBegun = 0;
    if (m_pGrading) {
        m_pGrading->End(Text(content));
    }
    return com::S_OK;
}

com::HRESULT CServiceSpeechGrading::PlayWav(const char16_t* path)
{
    if (m_pGrading) {
        m_pGrading->PlayWav(Text(path), nullptr);
    }
    return com::S_OK;
}

com::HRESULT CServiceSpeechGrading::StopPlayWav()
{
    if (m_pGrading) {
        m_pGrading->StopPlayWav();
    }
    return com::S_OK;
}

} // namespace avrt
