#pragma once

// libEffectManager: the effect kit the beauty processor drives. A manager
// owns one effect handle; the handle keeps the composer nodes (resource
// folders), each node's feature intensities and a colour filter, and runs
// I420 frames through them on the CPU.
//
// What changes pixels, by feature key (intensity 0..1):
//   "smooth"  edge-preserving smoothing of the luma where the chroma is skin
//   "whiten"  luma gain that keeps black and white in place
//   "sharp"   unsharp mask on the luma
//   "clear"   local contrast on the luma
//   "Intensity_Temperature", "Intensity_Hue", "Intensity_Saturation",
//   "Intensity_Light", "Intensity_Contrast"  colour transforms
//   colour filter  the lookup picture "lut.png" of the filter folder (a 512 x
//                  512 grid of 8 x 8 tiles, blue by tile, red across, green down)
//   "Internal_Deform_Eye", "_Face", "_Overall", "_Zoom_Jawbone", "_Chin",
//   "_Forehead"  warps around the face's landmarks (libfacedetect's 68
//                points): bigger eyes, slimmer cheeks, a narrower jaw, a
//                longer chin, a higher forehead
//   "BEF_BEAUTY_WHITEN_TEETH", "_BRIGHTEN_EYE", "_REMOVE_POUCH",
//   "_SMILES_FOLDS"  the mouth, the eyes, below the eyes, the folds from
//                the nose to the mouth's corners
// The face effects need a face with its landmarks; without one the frame
// goes on without them. Other keys are kept and logged once; they change
// no pixel. A key only acts while its node is among the composer nodes.
//
// Threads: one handle is used from one thread at a time. Log lines go to
// standard error, prefixed "EffectManager:".

#include <cstdint>

#if defined(__GNUC__)
#define EFFECT_KIT_API __attribute__((visibility("default")))
#else
#define EFFECT_KIT_API
#endif

namespace effect_kit {

// Results: 0 success, below 0 a failure.
enum EffectResult : int
{
    kEffectOk = 0,
    kEffectInvalidArgument = -1,
    kEffectNotInitialised = -2,
    kEffectMissingResource = -3,
    kEffectUnsupportedFormat = -4,
};

// Frame formats of processFrame.
constexpr int kFormatI420 = 6;

class EffectHandle
{
public:
    // The kit's processing mode; 0 is the plain CPU mode, the only one.
    virtual int setting(int mode) = 0;
    // The model folder must exist; nodes and frames wait for it.
    virtual int initialise(const char* modelFolder) = 0;
    // Replaces the node list. Each node is a folder path; a missing folder is
    // logged and left out. `tags` (may be null when tagCount is 0) are kept.
    virtual int setComposerNodes(const char* const* nodes, int nodeCount, const char* const* tags,
                                 int tagCount) = 0;
    virtual int updateComposerNode(const char* node, const char* key, float intensity) = 0;
    // A filter folder holding "lut.png"; null or "" removes the filter.
    virtual int setColourFilter(const char* filterFolder) = 0;
    virtual int setFilterIntensity(float intensity) = 0;
    // Off: frames come out as they went in.
    virtual int setEnabled(bool enabled) = 0;
    virtual int processFrame(int width, int height, const std::uint8_t* data, int format) = 0;
    // The last processed frame (same size and format), or null when the last
    // processFrame failed or none ran. Valid until the next processFrame.
    virtual const std::uint8_t* processedOutput() = 0;

protected:
    virtual ~EffectHandle() = default;
};

class EffectManager
{
public:
    virtual void prepare() = 0;
    // The manager's one handle (made on the first call); null before prepare.
    virtual EffectHandle* effectHandle() = 0;
    virtual void releaseEffectHandle(EffectHandle* handle) = 0;
    virtual void tearDown() = 0;

protected:
    virtual ~EffectManager() = default;
};

} // namespace effect_kit

namespace effect_kit {

// Frame formats of EffectHandleExtras::process: packed R, G, B, A bytes (the
// alpha passes through), or I420.
constexpr int kFormatRgba = 1;

// Receives the kit's log lines (level 2 info, 3 warning) besides standard
// error; the text is only valid during the call.
using EffectLogCallback = int (*)(int level, const char* text);

// The further calls of a handle, for hosts that need more than the beauty
// processor's set: RGBA frames, a readiness query, the render cost, stickers
// and named textures. Same threading rule as the handle.
//
// Background replacement: while the sticker is a matting sticker (a folder
// named "matting_bg") and the texture "BCCustomBackground" is set, frames
// keep the person's silhouette (the face libfacedetect finds, with the head
// and shoulders around it) and show the texture, scaled to cover, around
// it; where the texture is transparent the frame's own background stays.
// Without a face the frame keeps its own background.
class EffectHandleExtras
{
public:
    // True once initialise succeeded.
    virtual bool ready() = 0;
    virtual int setLogCallback(EffectLogCallback callback) = 0;
    // format kFormatRgba or kFormatI420; even sizes of at most 4096.
    virtual int process(int width, int height, const std::uint8_t* data, int format) = 0;
    // The last processed frame in the format it came in, or null.
    virtual const std::uint8_t* processOutput() = 0;
    // Milliseconds the last process call took.
    virtual std::int64_t lastRenderCostMs() = 0;
    // A sticker folder; null or "" removes the sticker.
    virtual int setStickerEffect(const char* stickerFolder) = 0;
    // RGBA pixels with premultiplied alpha, width x height x 4 bytes; null
    // pixels remove the texture.
    virtual int setTexture(const char* name, const std::uint8_t* rgba, int width, int height) = 0;
    // A picture file (PNG, JPEG) as the texture.
    virtual int setTextureFile(const char* name, const char* pictureFile) = 0;
    // Checks the current nodes' folders again; kEffectMissingResource when
    // one is gone.
    virtual int loadResources(int mode) = 0;

protected:
    virtual ~EffectHandleExtras() = default;
};

} // namespace effect_kit

extern "C" {
EFFECT_KIT_API effect_kit::EffectManager* createEffectManager();
EFFECT_KIT_API void destroyEffectManager(effect_kit::EffectManager* manager);
// The further calls of a handle of this library's managers; null for null.
EFFECT_KIT_API effect_kit::EffectHandleExtras* effectHandleExtras(effect_kit::EffectHandle* handle);
}
