// The runtime module shims, opened with dlopen as the room service opens
// them: where they find the runtime, what they pass on to it, and the real
// runtime loaded, used and unloaded through both shims in one process.
#include "avrt/AVInterfaces.h"
#include "base/AppFolders.h"
#include "base/IniFile.h"
#include "com/ComPtr.h"
#include "com/ConnectionPoint.h"
#include "com/Library.h"
#include "tests/LogText.h"

#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string>

namespace fs = std::filesystem;
using com::HRESULT;

namespace {

// Must equal the id in RuntimeShim.cpp, which is written out there a second time. Only the bridge
// shim acts on it: it selects engine 12 and then asks the runtime for its class 6251D391. The
// other shim passes it on unchanged.
constexpr com::CLSID kShimClass = com::ParseGuid("{5BDBFBDA-DF4F-4D0D-AE5D-C73984E79F3D}");
// Folder() keeps the base name of what it copies, so the recording runtimes have to be built under
// this name for a shim to find them.
const char* const kRuntimeFile = "libAVRTStrell8.so";

using GetClassObjectFn = HRESULT (*)(com::REFCLSID, com::REFIID, void**);
using PlainFn = HRESULT (*)();
using InstallFn = HRESULT (*)(int, const char16_t*);

// A fresh folder tree per test; the common config folder points into it.
class ShimTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the six X's, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/avshimsXXXXXX";
        ASSERT_NE(nullptr, ::mkdtemp(pattern));
        m_root = pattern;
        fs::create_directories(m_root / "common");
        ::setenv(avrt::AppFolders::kCommonDataEnv, (m_root / "common").c_str(), 1);
    }
    void TearDown() override
    {
        // With an error_code, remove_all reports a failed deletion there instead of throwing out
        // of TearDown.
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }

    // A folder holding copies of the given files.
    fs::path Folder(const std::string& name, std::initializer_list<const char*> files)
    {
        const fs::path folder = m_root / name;
        fs::create_directories(folder);
        for (const char* file : files) {
            // Each copy gets a path of its own, which makes it a separate library to dlopen. That
            // is how the tests can tell the runtime in one folder from the runtime in another.
            fs::copy_file(file, folder / fs::path(file).filename(), fs::copy_options::overwrite_existing);
        }
        return folder;
    }
    fs::path ConfigPath() const { return m_root / "common" / "config.ini"; }
    void SetSdkPath(const std::string& value)
    {
        // A fatal assertion leaves only this helper. The test that called it is marked failed but
        // goes on.
        ASSERT_TRUE(avrt::WriteIni(ConfigPath(), "UPDATE/sdkpath", value));
    }

    fs::path m_root;
};

// One shim opened from a path, closed at the end of the scope.
class Shim
{
public:
    // RTLD_LOCAL matters because shim and runtime export the same names, such as
    // DllGetClassObject. Each entry is looked up through its own handle, never in a shared scope.
    explicit Shim(const fs::path& path) : m_handle(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
    {
        EXPECT_NE(nullptr, m_handle) << ::dlerror();
    }
    ~Shim() { Close(); }
    // Clearing the handle lets the destructor follow an explicit Close without a second dlclose.
    // When the last handle to the shim goes, its CloseRuntime runs and drops the shim's hold on
    // the runtime.
    void Close()
    {
        if (m_handle != nullptr) {
            ::dlclose(m_handle);
        }
        m_handle = nullptr;
    }
    // Only the code matters here, so the object pointer is dropped. The recording runtime answers
    // CLASS_E_CLASSNOTAVAILABLE, which shows that the request got through; E_FAIL is the shim's
    // own refusal.
    HRESULT GetClassObject(const com::CLSID& clsid)
    {
        void* out = nullptr;
        return Entry<GetClassObjectFn>("DllGetClassObject")(clsid, com::IClassFactory::kIid, &out);
    }
    HRESULT Plain(const char* name) { return Entry<PlainFn>(name)(); }
    // dlsym gives an untyped address, so Fn has to match the entry's real signature.
    template <class Fn> Fn Entry(const char* name) { return reinterpret_cast<Fn>(::dlsym(m_handle, name)); }

private:
    void* m_handle = nullptr;
};

// What the recording runtime at path has heard; empty when it is not loaded.
std::string Recorded(const fs::path& path)
{
    // RTLD_NOLOAD gives a handle only for a library already in the process, so asking never loads
    // one. It still adds a reference, which the dlclose below must give back, or the runtime would
    // outlive its shim and later Mapped checks would fail.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) {
        return std::string();
    }
    using RecordedFn = const char* (*)();
    const auto recorded = reinterpret_cast<RecordedFn>(::dlsym(handle, "RecordedCalls"));
    // Copied before dlclose, because the pointer leads into a string owned by the runtime.
    std::string calls = recorded != nullptr ? recorded() : "";
    ::dlclose(handle);
    return calls;
}

bool Mapped(const fs::path& path)
{
    return com::Library::IsMapped(path.string());
}

// ---------------------------------------------------------------- where the runtime comes from

TEST_F(ShimTest, LoadRuleOverConfigCases)
{
    // Every row puts a runtime beside the shim and another in the sdk folder, then checks that
    // exactly the expected one is mapped. The fallback to the shim's own folder therefore shows as
    // a different path, not as a failure.
    struct Case
    {
        const char* name;
        // The config file: none, a value of sdkpath, or garbage bytes.
        enum
        {
            NoConfig,
            SdkPath,
            Garbage
        } config;
        std::string sdkPath; // "<sdk>" is the folder with a runtime, "<rel>" the same, relative
        // False means that the copy beside the shim is expected instead.
        bool expectSdk;
    };
    const Case cases[] = {
        {"no config", Case::NoConfig, "", false},
        {"sdkpath names a folder with the runtime", Case::SdkPath, "<sdk>", true},
        {"sdkpath relative to the program's folder", Case::SdkPath, "<rel>", true},
        {"sdkpath with a trailing slash", Case::SdkPath, "<sdk>/", true},
        {"sdkpath empty", Case::SdkPath, "", false},
        {"sdkpath names a missing folder", Case::SdkPath, "/nonexistent/avrt", false},
        {"sdkpath names a folder without the runtime", Case::SdkPath, "<empty>", false},
        {"config is garbage", Case::Garbage, "", false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tag = std::to_string(index++);
        const fs::path own = Folder("own" + tag, {SHIM_EX_PATH, RECORDING_RUNTIME_PATH});
        const fs::path sdk = Folder("sdk" + tag, {RECORDING_RUNTIME_PATH});
        const fs::path empty = Folder("empty" + tag, {});
        // Clears the config of the row before. On the first row there is none, and remove then
        // just returns false.
        fs::remove(ConfigPath());
        if (c.config == Case::SdkPath) {
            std::string value = c.sdkPath;
            if (value.rfind("<sdk>", 0) == 0) {
                // 5 is the length of "<sdk>", so whatever follows the mark is kept: "<sdk>/" in
                // the fourth row becomes the path of folder sdk3 with a slash at its end.
                value = sdk.string() + value.substr(5);
            } else if (value == "<rel>") {
                // Enough steps up to reach the root from any program folder.
                value.clear();
                // A ".." at the root stays at the root, so surplus steps do no harm. The shim puts
                // the program's folder in front, and relative_path() drops the leading slash, so
                // the value ends in "../tmp/avshims.../sdk2".
                for (int i = 0; i < 40; ++i) {
                    value += "../";
                }
                value += sdk.relative_path().string();
            } else if (value == "<empty>") {
                value = empty.string();
            }
            SetSdkPath(value);
        } else if (c.config == Case::Garbage) {
            // The length is given because the text holds a zero byte, at which a plain literal
            // would be cut. 18 is the 17 bytes written out plus the literal's closing zero. The
            // temporary stream closes at the end of the statement, before the shim reads the file.
            std::ofstream(ConfigPath(), std::ios::binary)
                << std::string("\xff\xfe[UPD\0ATE\n=\x01\x02sdk", 18);
        }
        {
            // The block closes the shim before the two checks that follow it.
            Shim shim(own / "libAVRTStrellEx.so");
            EXPECT_EQ(com::CLASS_E_CLASSNOTAVAILABLE, shim.GetClassObject(AVRT::CLSID_AVEndpoint));
            EXPECT_EQ(c.expectSdk, Mapped(sdk / kRuntimeFile));
            EXPECT_EQ(!c.expectSdk, Mapped(own / kRuntimeFile));
        }
        // Unloading the shim closes the runtime.
        EXPECT_FALSE(Mapped(sdk / kRuntimeFile));
        EXPECT_FALSE(Mapped(own / kRuntimeFile));
    }
}

TEST_F(ShimTest, NoRuntimeAnywhereFailsUntilOneAppears)
{
    const fs::path own = Folder("own", {SHIM_EX_PATH});
    const fs::path sdk = Folder("sdk", {});
    SetSdkPath(sdk.string());
    Shim shim(own / "libAVRTStrellEx.so");
    // Neither the sdk folder nor the shim's own holds a runtime yet. The failure leaves the shim's
    // g_runtime null, so nothing of it is remembered.
    EXPECT_EQ(com::E_FAIL, shim.GetClassObject(AVRT::CLSID_AVRTStrell8));
    // The rule runs again on the next request, config included.
    fs::copy_file(RECORDING_RUNTIME_PATH, sdk / kRuntimeFile);
    EXPECT_EQ(com::CLASS_E_CLASSNOTAVAILABLE, shim.GetClassObject(AVRT::CLSID_AVRTStrell8));
    EXPECT_TRUE(Mapped(sdk / kRuntimeFile));
}

TEST_F(ShimTest, ConfigIsNotReadAgainOnceLoaded)
{
    const fs::path own = Folder("own", {SHIM_EX_PATH, RECORDING_RUNTIME_PATH});
    const fs::path sdk = Folder("sdk", {RECORDING_RUNTIME_PATH});
    SetSdkPath(sdk.string());
    Shim shim(own / "libAVRTStrellEx.so");
    EXPECT_EQ(com::CLASS_E_CLASSNOTAVAILABLE, shim.GetClassObject(AVRT::CLSID_AVEndpoint));
    fs::remove(ConfigPath());
    EXPECT_EQ(com::CLASS_E_CLASSNOTAVAILABLE, shim.GetClassObject(AVRT::CLSID_AVEndpoint));
    // Two entries in one record show that the same loaded runtime served both requests. The second
    // one left LoadRuntime at once with S_FALSE, which counts as success.
    EXPECT_EQ("class:0DD7AC07;class:0DD7AC07;", Recorded(sdk / kRuntimeFile));
    EXPECT_FALSE(Mapped(own / kRuntimeFile));
}

TEST_F(ShimTest, EntryPointsBeforeTheFirstLoadFailAndLoadNothing)
{
    const fs::path own = Folder("own", {SHIM_EX_PATH, SHIM_AGORA_PATH, RECORDING_RUNTIME_PATH});
    for (const char* file : {"libAVRTStrellEx.so", "libAgoraRtBridge.so"}) {
        SCOPED_TRACE(file);
        Shim shim(own / file);
        // These entries only forward to a runtime that is already open; they never run the load
        // rule. Only DllGetClassObject does that, although a runtime lies beside the shim here.
        EXPECT_EQ(com::E_FAIL, shim.Plain("DllCanUnloadNow"));
        EXPECT_EQ(com::E_FAIL, shim.Plain("DllRegisterServer"));
        EXPECT_EQ(com::E_FAIL, shim.Plain("DllUnregisterServer"));
        EXPECT_EQ(com::E_FAIL, shim.Entry<InstallFn>("DllInstall")(1, u"user"));
        EXPECT_FALSE(Mapped(own / kRuntimeFile));
        // Once loaded they are the runtime's; one it lacks stays E_FAIL.
        shim.GetClassObject(AVRT::CLSID_AVEndpoint);
        // S_FALSE and S_OK are the recorder's own answers. It exports no DllUnregisterServer, so
        // that lookup comes back null and the shim answers E_FAIL.
        EXPECT_EQ(com::S_FALSE, shim.Plain("DllCanUnloadNow"));
        EXPECT_EQ(com::S_OK, shim.Plain("DllRegisterServer"));
        EXPECT_EQ(com::E_FAIL, shim.Plain("DllUnregisterServer"));
        // DllInstall is refused by the shim itself, loaded or not.
        EXPECT_EQ(com::E_FAIL, shim.Entry<InstallFn>("DllInstall")(1, u"user"));
    }
}

// ---------------------------------------------------------------- what the runtime hears

TEST_F(ShimTest, ClassRequestsAndEngineSwitches)
{
    struct Case
    {
        const char* shim;
        com::CLSID asked;
        const char* heard;
    };
    // Each shim switches the engine for one class only: the bridge for its own id, which it also
    // replaces, and the other shim for the runtime class. Every other id is passed on as asked,
    // with no "sdk:" entry before it.
    const Case cases[] = {
        {"libAgoraRtBridge.so", kShimClass, "sdk:12;class:6251D391;"},
        {"libAgoraRtBridge.so", AVRT::CLSID_AVRTStrell8, "class:6251D391;"},
        {"libAgoraRtBridge.so", AVRT::CLSID_AVEndpoint, "class:0DD7AC07;"},
        {"libAVRTStrellEx.so", AVRT::CLSID_AVRTStrell8, "sdk:8;class:6251D391;"},
        {"libAVRTStrellEx.so", AVRT::CLSID_AVEndpoint, "class:0DD7AC07;"},
        {"libAVRTStrellEx.so", kShimClass, "class:5BDBFBDA;"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.shim) + " case " + std::to_string(index));
        const fs::path own =
            Folder("own" + std::to_string(index++), {SHIM_EX_PATH, SHIM_AGORA_PATH, RECORDING_RUNTIME_PATH});
        Shim shim(own / c.shim);
        EXPECT_EQ(com::CLASS_E_CLASSNOTAVAILABLE, shim.GetClassObject(c.asked));
        EXPECT_EQ(c.heard, Recorded(own / kRuntimeFile));
    }
}

// Both shims open the same file, so they share one runtime and one record. The engine chosen
// through the first is still set when the second arrives, hence the "sdk:8" before its class
// request.
TEST_F(ShimTest, SwitchBackToEngine8WhileTheRuntimeStaysLoaded)
{
    const fs::path own = Folder("own", {SHIM_EX_PATH, SHIM_AGORA_PATH, RECORDING_RUNTIME_PATH});
    Shim agora(own / "libAgoraRtBridge.so");
    agora.GetClassObject(kShimClass);
    // The other engine's shim keeps the runtime loaded; the next room is engine 8.
    Shim ex(own / "libAVRTStrellEx.so");
    ex.GetClassObject(AVRT::CLSID_AVRTStrell8);
    EXPECT_EQ("sdk:12;class:6251D391;sdk:8;class:6251D391;", Recorded(own / kRuntimeFile));
}

// The shim looks up SetInternalSDK before it compares class ids, so even AVEndpoint, which needs
// no switch, is refused. The empty record shows that no class request reached the runtime.
TEST_F(ShimTest, RuntimeWithoutTheEngineSwitchIsRefused)
{
    const fs::path own = Folder("own", {SHIM_EX_PATH, SHIM_AGORA_PATH, RECORDING_NOSWITCH_PATH});
    for (const char* file : {"libAVRTStrellEx.so", "libAgoraRtBridge.so"}) {
        SCOPED_TRACE(file);
        Shim shim(own / file);
        EXPECT_EQ(com::E_FAIL, shim.GetClassObject(AVRT::CLSID_AVEndpoint));
        EXPECT_EQ(com::E_FAIL, shim.GetClassObject(kShimClass));
        EXPECT_EQ("", Recorded(own / kRuntimeFile));
    }
}

// ---------------------------------------------------------------- the real runtime

class Sink : public com::ObjectRoot, public AVRT::IAVRuntimeCallback
{
public:
    using Interfaces = com::InterfaceMap<AVRT::IAVRuntimeCallback>;
    HRESULT OnRuntimeStarted(std::uint32_t) override { return com::S_OK; }
    HRESULT OnRuntimeStoped(std::uint32_t) override { return com::S_OK; }
    HRESULT OnRuntimeReconnecting() override { return com::S_OK; }
};

// Creates the runtime through the shim, advises a sink, lets it log, and
// releases everything; the shim then unloads with its runtime.
void UseRuntimeThrough(const fs::path& shimPath, const com::CLSID& clsid)
{
    // Declared outside the block below so that every interface pointer is released before Unload:
    // the code behind those objects lives in the libraries being closed.
    com::Library shim;
    ASSERT_EQ(com::S_OK, shim.Load(shimPath.string())) << shim.Error();
    {
        com::ComPtr<AVRT::IAVRuntime> runtime;
        ASSERT_EQ(com::S_OK, shim.CreateInstance(clsid, nullptr, AVRT::IAVRuntime::kIid, runtime.PutVoid()));
        com::ComPtr<com::IConnectionPointContainer> container;
        ASSERT_EQ(com::S_OK, runtime.As(container));
        com::ComPtr<com::IConnectionPoint> point;
        ASSERT_EQ(com::S_OK, container->FindConnectionPoint(AVRT::IAVRuntimeCallback::kIid, point.Put()));
        com::ComObject<Sink>* sink = nullptr;
        ASSERT_EQ(com::S_OK, com::ComObject<Sink>::CreateInstance(&sink));
        // Holds the sink until the block ends, past the Unadvise that ends the connection.
        com::ComPtr<com::ComObject<Sink>> heldSink(sink);
        com::ULONG cookie = 0;
        ASSERT_EQ(com::S_OK, point->Advise(static_cast<AVRT::IAVRuntimeCallback*>(sink), &cookie));
        char16_t version[64] = {};
        // The engine's version text needs no engine instance.
        EXPECT_EQ(com::S_OK, runtime->GetVersion(version, 64));
        // Position 0 means that the version text starts with these letters.
        EXPECT_EQ(0u, std::u16string(version).find(u"korbo"));
        EXPECT_EQ(com::S_OK, point->Unadvise(cookie));
        // The answer comes from the runtime through the shim. It is S_FALSE while objects are
        // held, and has to turn to S_OK once the block has released them.
        EXPECT_EQ(com::S_FALSE, shim.CanUnloadNow());
    }
    EXPECT_EQ(com::S_OK, shim.CanUnloadNow());
    shim.Unload();
    EXPECT_FALSE(Mapped(shimPath));
    EXPECT_FALSE(Mapped(REAL_RUNTIME_PATH));
}

// Joins the texts of all logs with this name prefix, in whatever order the directory gives them.
// With no log folder the result is empty, so the searches in the test fail instead of the iterator
// throwing.
std::string LogsText()
{
    std::string all;
    const fs::path logs = avrt::AppFolders::LogsDir();
    if (!fs::exists(logs)) {
        return all;
    }
    for (const auto& entry : fs::directory_iterator(logs)) {
        if (entry.path().filename().string().rfind("AVRTStrell8_P", 0) == 0) {
            all += avrt::test::LogFileText(entry.path().string());
        }
    }
    return all;
}

// Runs engine 8, then 12, then 8 again, with a full unload after each, so no run can lean on what
// the one before left in memory.
TEST_F(ShimTest, RealRuntimeThroughBothShimsAndBack)
{
    // No config: both shims find the runtime beside them.
    UseRuntimeThrough(SHIM_EX_PATH, AVRT::CLSID_AVRTStrell8);
    UseRuntimeThrough(SHIM_AGORA_PATH, kShimClass);
    UseRuntimeThrough(SHIM_EX_PATH, AVRT::CLSID_AVRTStrell8);

    const std::string log = LogsText();
    EXPECT_NE(std::string::npos, log.find("CAVRuntimeObject::GetVersion")) << log;
    EXPECT_NE(std::string::npos, log.find("Invoke Start")) << log;
}

} // namespace
