/*
 * Supplies the kit's three functions: one creates a Manager, one destroys it, one turns its Handle
 * into the extras interface. Calls that act on the handle become lines of text in the process-wide
 * Recorder, while queries such as ready() and processOutput() leave no line. process() also keeps
 * the inverted bytes in the handle, where the output getters find them. The Recorder's ready and
 * noOutput switches are read at each query, so a test can flip them on a live handle.
 */
#include "RecordingKit.h"

#include <cstdio>
#include <memory>

namespace effect_test {
namespace {

// Cuts the resource root off a path that begins with it, so expected lines don't depend on where
// the build lies. With the root "/b/resource/", "/b/resource/model/" becomes "model/"; any other
// path stays whole.
std::string rel(const char* path)
{
    std::string p = path ? path : "(null)";
    const std::string& root = recorder().resource;
    if (!root.empty() && p.rfind(root, 0) == 0)
        return p.substr(root.size());
    return p;
}

// Two fixed decimals hide float rounding: 0.35 is stored as about 0.34999999 and still prints as
// "0.35".
std::string fixed2(float v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(v));
    return text;
}

class Handle final : public effect_kit::EffectHandle, public effect_kit::EffectHandleExtras
{
public:
    int setting(int mode) override { return log("setting " + std::to_string(mode)); }
    int initialise(const char* model) override { return log("initialise " + rel(model)); }
    int setComposerNodes(const char* const* nodes, int count, const char* const*, int) override
    {
        std::string line = "nodes";
        for (int i = 0; i < count; ++i)
            line += " " + rel(nodes[i]);
        return log(line);
    }
    int updateComposerNode(const char* node, const char* key, float v) override
    {
        return log("update " + rel(node) + " " + key + " " + fixed2(v));
    }
    int setColourFilter(const char* folder) override { return log("filter " + rel(folder)); }
    int setFilterIntensity(float v) override { return log("filter intensity " + fixed2(v)); }
    int setEnabled(bool on) override { return log(on ? "enabled" : "disabled"); }
    int processFrame(int w, int h, const std::uint8_t* data, int format) override
    {
        return process(w, h, data, format);
    }
    const std::uint8_t* processedOutput() override { return processOutput(); }

    bool ready() override { return recorder().ready; }
    int setLogCallback(effect_kit::EffectLogCallback callback) override
    {
        return log(callback ? "log callback" : "no log callback");
    }
    int process(int w, int h, const std::uint8_t* data, int format) override
    {
        // RGBA takes 4 bytes a pixel, any other format 1.5, so 641 x 480 gives 461,520 bytes. The
        // caller's data must hold that many, as all of them are copied.
        const std::size_t pixels = std::size_t(w) * std::size_t(h);
        const std::size_t size =
            format == effect_kit::kFormatRgba ? pixels * 4 : std::size_t(double(pixels) * 1.5);
        m_out.assign(data, data + size);
        for (auto& b : m_out)
            b = static_cast<std::uint8_t>(255 - b);
        return log("process " + std::to_string(w) + "x" + std::to_string(h) + " format " +
                   std::to_string(format));
    }
    // The pointer leads into m_out, so it holds good until the next process() call or the handle's
    // release.
    const std::uint8_t* processOutput() override { return recorder().noOutput ? nullptr : m_out.data(); }
    std::int64_t lastRenderCostMs() override { return 5; }
    int setStickerEffect(const char* folder) override { return log("sticker " + rel(folder)); }
    int setTexture(const char* name, const std::uint8_t*, int w, int h) override
    {
        return log(std::string("texture ") + name + " " + std::to_string(w) + "x" + std::to_string(h));
    }
    int setTextureFile(const char* name, const char* file) override
    {
        return log(std::string("texture file ") + name + " " + rel(file));
    }
    int loadResources(int mode) override { return log("load resources " + std::to_string(mode)); }
    ~Handle() override = default;

private:
    // Returns 0 whatever the call, so the adapter meets no other result from a recorded call.
    int log(std::string line)
    {
        recorder().add(std::move(line));
        return 0;
    }
    std::vector<std::uint8_t> m_out;
};

class Manager final : public effect_kit::EffectManager
{
public:
    void prepare() override { recorder().add("prepare"); }
    effect_kit::EffectHandle* effectHandle() override
    {
        // Made on first demand and then reused, until a release or tearDown() drops it.
        if (!m_handle)
            m_handle = std::make_unique<Handle>();
        return m_handle.get();
    }
    void releaseEffectHandle(effect_kit::EffectHandle* handle) override
    {
        if (handle == m_handle.get())
            m_handle.reset();
    }
    void tearDown() override { m_handle.reset(); }
    ~Manager() override = default;

private:
    std::unique_ptr<Handle> m_handle;
};

effect_kit::EffectManager* create()
{
    return new Manager;
}
void destroy(effect_kit::EffectManager* manager)
{
    delete static_cast<Manager*>(manager);
}
effect_kit::EffectHandleExtras* extras(effect_kit::EffectHandle* handle)
{
    // The cast down to Handle lets the compiler adjust the address to the second base class. It
    // holds only for handles that a Manager here made.
    return static_cast<Handle*>(handle);
}

} // namespace

void Recorder::add(std::string line)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_calls.push_back(std::move(line));
}

std::vector<std::string> Recorder::calls()
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_calls;
}

void Recorder::clear()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_calls.clear();
}

std::vector<std::string> Recorder::starting(const std::string& prefix)
{
    std::vector<std::string> out;
    // Works on the copy from calls(), which takes the lock itself; holding m_lock here as well
    // would lock it twice.
    for (const std::string& call : calls())
        if (call.rfind(prefix, 0) == 0)
            out.push_back(call);
    return out;
}

Recorder& recorder()
{
    // Shared by all tests of the process, so the fixture clears it before each one.
    static Recorder instance;
    return instance;
}

const effect_samples::BEEffectKit& recordingKit()
{
    static const effect_samples::BEEffectKit kit{&create, &destroy, &extras};
    return kit;
}

} // namespace effect_test
