#pragma once

// libQZEffect: beauty, face reshaping, picture quality, colour filters and
// background replacement on video frames, over the effect kit. A host gets
// the one object with IHDEffective::instance(), sets its observer, calls
// init, sets effect parameters and hands over frames, either synchronously
// (processed on the calling thread) or queued to the library's worker,
// which hands each processed frame to onFrameProcessed.
//
// Threads: any operation from any thread. The object lives until the
// process ends; a host never deletes it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#define QZEFFECT_API __attribute__((visibility("default")))

namespace HDEffect {

// Pixel layouts of HDEffectFrame.
constexpr std::int32_t kLayoutI420 = 0;
constexpr std::int32_t kLayoutRgba = 1;

// A frame the host owns. Processing writes into its planes in place.
struct HDEffectFrame
{
    std::int32_t pixelLayout = kLayoutI420; // kLayoutRgba: plane 0 only, 4 bytes a pixel
    std::uint8_t hostFields[52] = {};       // the host's own; the library never touches them
    std::int32_t width = 0;
    std::int32_t height = 0;
    // RGBA: width x height x 4 bytes in plane 0. I420: Y (width x height),
    // U and V (width x height / 4 each), rows packed.
    std::uint8_t* planes[3] = {nullptr, nullptr, nullptr};
};

// Hosts build the record with these offsets.
static_assert(offsetof(HDEffectFrame, width) == 56 && offsetof(HDEffectFrame, height) == 60 &&
                  offsetof(HDEffectFrame, planes) == 64,
              "the frame record's layout");

class IHDEffectiveObsever
{
public:
    // One line of the library's effect log, ending with "\r\n".
    virtual void onEffectLog(const char* line) { (void)line; }
    virtual void onReserved1() = 0;
    // A frame the worker has processed (unchanged when processing could not run).
    virtual void onFrameProcessed(std::shared_ptr<HDEffectFrame> frame) = 0;
    virtual void onReserved3() = 0;
    virtual ~IHDEffectiveObsever() = default;
};

class QZEFFECT_API IHDEffective
{
public:
    IHDEffective();
    IHDEffective(const IHDEffective& other);
    IHDEffective& operator=(const IHDEffective& other);

    // The one object of the process, made on the first call.
    static std::shared_ptr<IHDEffective> instance();

    virtual void setObserver(IHDEffectiveObsever* observer) = 0;
    // Loads the kit; with loadSavedSettings the saved effect settings of
    // config.ini. Always true; a second call does nothing.
    virtual bool init(bool loadSavedSettings) = 0;
    virtual void setCanApplyEffect(bool allowed) = 0;
    virtual bool canApplyEffect() = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual void dealVideoFrameByAsyncMode(std::shared_ptr<HDEffectFrame> frame) = 0;
    virtual void dealVideoFrameBySyncMode(std::shared_ptr<HDEffectFrame> frame, std::int32_t mode) = 0;
    virtual std::vector<std::int32_t> getBeautyFaceTypes() = 0;
    virtual void setBeautyFaceEnable(std::int32_t type, bool enabled) = 0;
    virtual void updateBeautyFaceValue(std::int32_t type, std::int32_t value) = 0;
    virtual std::vector<std::int32_t> getBeautyReshapeTypes() = 0;
    virtual void setBeautyReshapeEnable(std::int32_t type, bool enabled) = 0;
    virtual void updateBeautyReshapeValue(std::int32_t type, std::int32_t value) = 0;
    virtual void setBeautyQualityEnable(std::int32_t type, bool enabled) = 0;
    virtual void updateBeautyQualityValue(std::int32_t type, std::int32_t value) = 0;
    virtual void setBeautyFilter(std::int32_t filter) = 0;
    virtual std::vector<std::int32_t> getStickerTypes() = 0;
    virtual void setBeautySticker(std::int32_t type, bool enabled) = 0;
    // imageUrl: a file URL (UTF-8) of the background picture.
    virtual void setVirtualBackground(bool enabled, const char* imageUrl) = 0;
    virtual void setReserved(std::int32_t value) = 0;
    virtual std::vector<std::int32_t> getReserved() = 0;

protected:
    // Inline, so the interface has no key function: a host that opens the
    // library by path (and never links it) still gets the interface's type
    // information, which casts and a sanitizer build's type checks need.
    virtual ~IHDEffective() = default;
};

} // namespace HDEffect
