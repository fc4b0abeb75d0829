#include "RecordingOverlay.h"

#include "decorations/IFaceSceneOverlay.h"

#include <QString>

namespace recording {

namespace {
std::vector<std::string> g_calls;
// Returned by both append methods, so a test can make adding pictures fail; the call is recorded
// all the same.
std::int32_t g_appendStatus = SD_OK;
// Raised by the constructor and lowered by the destructor, so 0 means that each overlay created
// was also destroyed.
int g_live = 0;

std::string Point(FacePoint p)
{
    return std::to_string(p.x) + "," + std::to_string(p.y);
}

// Keeps the part after the last slash, so expected lines do not depend on the folder a test runs
// in: "/tmp/a/frame.png" is noted as "frame.png".
std::string Path(const char16_t* path)
{
    const std::string text = path != nullptr ? QString::fromUtf16(path).toStdString() : std::string("<null>");
    const std::size_t slash = text.rfind('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

class Overlay final : public IFaceSceneOverlay
{
public:
    Overlay() { ++g_live; }
    ~Overlay() override
    {
        --g_live;
        g_calls.push_back("Destroy");
    }
    std::int32_t Init(std::int32_t colourType, std::int32_t width, std::int32_t height) override
    {
        g_calls.push_back("Init " + std::to_string(colourType) + " " + std::to_string(width) + "x" +
                          std::to_string(height));
        return SD_OK;
    }
    void UnInit() override { g_calls.push_back("UnInit"); }
    void SetBeauty(std::int32_t level, bool whiten, float, float) override
    {
        g_calls.push_back("SetBeauty " + std::to_string(level) + " " + (whiten ? "1" : "0"));
    }
    std::int32_t AddDecoratePngsStart() override { return Note("AddStart"); }
    std::int32_t AddDecoratePngsEnd() override { return Note("AddEnd"); }
    std::int32_t SwitchDecoratePngsStart() override { return Note("SwitchStart"); }
    std::int32_t SwitchDecoratePngsEnd() override { return Note("SwitchEnd"); }
    std::int32_t AppendPng(std::uint64_t id, std::int32_t kind, const char16_t* path, FacePoint a,
                           FacePoint b, std::int32_t layer) override
    {
        g_calls.push_back("AppendPng " + std::to_string(id) + " kind " + std::to_string(kind) + " " +
                          Path(path) + " " + Point(a) + " " + Point(b) + " layer " + std::to_string(layer));
        return g_appendStatus;
    }
    // The paths are joined with commas in the order given, which lets a test check the frame
    // order. The rate is cut to a whole number: 12.5 is written as 12.
    std::int32_t AppendPngS(std::uint64_t id, std::int32_t kind, const char16_t* const* paths, float fps,
                            std::int32_t count, FacePoint a, FacePoint b, std::int32_t layer) override
    {
        std::string names;
        for (std::int32_t i = 0; i < count; ++i) {
            names += (i ? "," : "") + Path(paths[i]);
        }
        g_calls.push_back("AppendPngS " + std::to_string(id) + " kind " + std::to_string(kind) + " fps " +
                          std::to_string(int(fps)) + " count " + std::to_string(count) + " " + names + " " +
                          Point(a) + " " + Point(b) + " layer " + std::to_string(layer));
        return g_appendStatus;
    }
    std::int32_t ClearAllDecoratePngs() override { return Note("ClearAll"); }
    std::int32_t DecorateFrame(std::uint8_t* data, std::int32_t width, std::int32_t height,
                               std::int32_t stride, std::int32_t orientation, std::int32_t colourType,
                               IFace**, std::int32_t faceCount) override
    {
        g_calls.push_back("Decorate " + std::to_string(width) + "x" + std::to_string(height) + " stride " +
                          std::to_string(stride) + " orientation " + std::to_string(orientation) +
                          " colour " + std::to_string(colourType) + " faces " + std::to_string(faceCount));
        if (data != nullptr) {
            // Changes the first byte, so a test can see that the overlay got the caller's own
            // buffer and not a copy.
            data[0] = 0xEE;
        }
        return SD_DontDecorate;
    }

private:
    // Shared by the calls without arguments; they succeed whatever status is set for appending.
    std::int32_t Note(const char* name)
    {
        g_calls.push_back(name);
        return SD_OK;
    }
};
} // namespace

// Returns the list itself, not a copy, so a test can clear it between steps.
std::vector<std::string>& Calls()
{
    return g_calls;
}

void SetAppendStatus(std::int32_t status)
{
    // Stays in force until it is set again, also for overlays created later.
    g_appendStatus = status;
}

int LiveOverlays()
{
    return g_live;
}

} // namespace recording

// C linkage keeps the name unmangled and default visibility exports it, so that dlsym can find it
// by its plain name.
extern "C" __attribute__((visibility("default"))) IFaceSceneOverlay* CreatIFaceSceneOverlay()
{
    return new recording::Overlay();
}

extern "C" __attribute__((visibility("default"))) void DestroyIFaceSceneOverlay(IFaceSceneOverlay* overlay)
{
    // The interface's destructor is virtual, so this runs the one above, which records "Destroy".
    // Deleting here keeps new and delete in the same library.
    delete overlay;
}
