#include "SDKManager.h"
#include "avrt/AVInterfaces.h"
#include "com/ComPtr.h"
#include "com/Library.h"
#include "helpers/RoomLog.h"
#include "helpers/RoomStrategy.h"
#include "helpers/ScriptedAdapters.h"
#include "room/EngineLibraries.h"
#include "testsupport/TestEnv.h"

#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <memory>

namespace {

class LoaderTest : public ::testing::Test
{
protected:
    void SetUp() override { scripted::Reset(); }
    RoomLog log;
};

bool Mapped(const QString& path)
{
    return com::Library::IsMapped(path.toStdString());
}

QStringList Registered(SDKManager& sdk)
{
    QStringList out;
    for (int i = 0; i < sdk.GetSDKCount() + 1; ++i) {
        QSharedPointer<SDKInfo> info;
        if (sdk.GetSDKByIndex(i, &info)) {
            out << QStringLiteral("%1:%2").arg(int(info->eType)).arg(info->strPath);
        }
    }
    return out;
}

TEST_F(LoaderTest, FindsEachLibraryInTheUpdatedFolderElseBesideTheRoomLibrary)
{
    const QString def = DefaultAdapterFolder();
    AdapterFolder both({"libAVRTStrellEx.so", "libAgoraRtBridge.so"});
    AdapterFolder onlyAgora({"libAgoraRtBridge.so"});
    const QString missing = both.Folder() + "/gone";

    struct Row
    {
        const char* name;
        QString sdkpath;
        QStringList registered;
        QStringList lines;
    };
    const std::vector<Row> rows = {
        {"updated folder, no trailing slash",
         both.Folder(),
         {"8:" + both.Folder() + "/libAVRTStrellEx.so", "12:" + both.Folder() + "/libAgoraRtBridge.so"},
         {"SDKManager::InitStrellSDK|Load Updated 8[Strell8SDKAdapter] SDK : " + both.Folder() + "/",
          "SDKManager::InitStrellSDK|Load Updated 12[AgoraSDKAdapter] SDK : " + both.Folder() + "/"}},
        {"updated folder without engine 8",
         onlyAgora.Folder() + "/",
         {"8:" + def + "libAVRTStrellEx.so", "12:" + onlyAgora.Folder() + "/libAgoraRtBridge.so"},
         {"SDKManager::InitStrellSDK|Load Default 8[Strell8SDKAdapter] SDK : " + def,
          "SDKManager::InitStrellSDK|Load Updated 12[AgoraSDKAdapter] SDK : " + onlyAgora.Folder() + "/"}},
        {"missing updated folder",
         missing,
         {"8:" + def + "libAVRTStrellEx.so"},
         {"SDKManager::InitStrellSDK|Load Default 8[Strell8SDKAdapter] SDK : " + def,
          "SDKManager::InitStrellSDK|Load 12[AgoraSDKAdapter] SDK Failed"}},
        {"no updated folder",
         QString(),
         {"8:" + def + "libAVRTStrellEx.so"},
         {"SDKManager::InitStrellSDK|Load Default 8[Strell8SDKAdapter] SDK : " + def,
          "SDKManager::InitStrellSDK|Load 12[AgoraSDKAdapter] SDK Failed"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        IniManager::SetCommonConfigIniValue(QStringLiteral("UPDATE/sdkpath"), row.sdkpath);
        log.Mark();
        SDKManager sdk;
        sdk.InitSDKManager();
        EXPECT_EQ(Registered(sdk), row.registered);
        QStringList lines;
        for (const QString& l : log.Since()) {
            if (l.startsWith("SDKManager::InitStrellSDK")) {
                lines << l;
            }
        }
        EXPECT_EQ(lines, row.lines);
    }
}

TEST_F(LoaderTest, RegistryLookupsAndTheRemoteSwitchForEngine12)
{
    WriteStrategyNodes({{"AGORACONFIG", R"({"enable":0})"}});
    AdapterFolder both({"libAVRTStrellEx.so", "libAgoraRtBridge.so"});
    both.UseAsUpdated();
    SDKManager sdk;
    EXPECT_EQ(sdk.GetSDKCount(), 0);
    sdk.InitSDKManager();
    sdk.InitSDKManager();
    QVector<EAVSDKType> list{SDK_AGORA, SDK_AGORA, SDK_AGORA};
    sdk.GetSDKList(list);
    // A second registration pass starts from an empty registry.
    EXPECT_EQ(list, QVector<EAVSDKType>{SDK_STRELL8});

    QSharedPointer<SDKInfo> info;
    EXPECT_TRUE(sdk.FindSDK(SDK_AGORA, &info));
    EXPECT_TRUE(info.isNull());
    EXPECT_TRUE(sdk.FindSDK(SDK_AGORA, nullptr));
    EXPECT_FALSE(sdk.GetSDKByIndex(1, &info));
    EXPECT_FALSE(sdk.GetSDKByIndex(-1, &info));
    ASSERT_TRUE(sdk.GetSDKByIndex(0, &info));
    EXPECT_EQ(info->eType, SDK_STRELL8);

    sdk.UninitSDKManager();
    EXPECT_EQ(sdk.GetSDKCount(), 0);
    // A record handed out stays readable after the registry emptied.
    EXPECT_EQ(info->strName, "Strell8SDKAdapter");
    com::ComPtr<AVRT::IAVRuntime> runtime;
    log.Mark();
    EXPECT_FALSE(sdk.LoadSDK(SDK_STRELL8, runtime.Put()));
    EXPECT_TRUE(log.Since().contains("SDKManager::LoadSDK|[Info] pSDKInfo null"));
}

TEST_F(LoaderTest, LoadOutcomesLeaveNoLibraryBehindOnFailure)
{
    AdapterFolder scriptedDir({"libAVRTStrellEx.so"});
    AdapterFolder noExportDir({"libAVRTStrellEx.so"}, AdapterFolder::Kind::NoExport);
    struct Row
    {
        const char* name;
        const AdapterFolder* folder;
        int refuse;
        bool noRuntime;
        bool loaded;
        const char* line;
    };
    const std::vector<Row> rows = {
        {"ok", &scriptedDir, 0, false, true,
         "SDKManager::LoadSDK|SetQZPConfigIniValue SDKManager::LoadSDK 8"},
        {"fails once", &scriptedDir, 1, false, true,
         "SDKManager::LoadSDK|DllCreateObject load error HRESULT code:2147500037"},
        {"fails twice", &scriptedDir, 2, false, false,
         "SDKManager::LoadSDK|[Info] DllCreateObject second fail"},
        {"no IAVRuntime", &scriptedDir, 0, true, false,
         "SDKManager::LoadSDK|[Info] DllCreateObject second fail"},
        {"no export", &noExportDir, 0, false, false,
         "SDKManager::LoadSDK|[Info] DllCreateObject second fail"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        scripted::Reset();
        scripted::FailClassObjects(row.refuse);
        scripted::SetNoRuntimeInterface(row.noRuntime);
        row.folder->UseAsUpdated();
        const QString path = row.folder->Path("libAVRTStrellEx.so");
        log.Mark();
        {
            SDKManager sdk;
            sdk.InitSDKManager();
            com::ComPtr<AVRT::IAVRuntime> runtime;
            EXPECT_EQ(sdk.LoadSDK(SDK_STRELL8, runtime.Put()), row.loaded);
            EXPECT_EQ(bool(runtime), row.loaded);
            EXPECT_EQ(sdk.IsSDKValid(), row.loaded);
            EXPECT_EQ(Mapped(path), row.loaded);
            EXPECT_TRUE(log.Since().contains(row.line)) << log.Since().join("\n").toStdString();
            runtime.Reset();
            EXPECT_EQ(scripted::LiveObjects(), 0);
        }
        EXPECT_FALSE(Mapped(path));
    }
}

TEST_F(LoaderTest, EnginesInTurnMapAndUnmapTheirOwnLibrary)
{
    AdapterFolder both({"libAVRTStrellEx.so", "libAgoraRtBridge.so"});
    both.UseAsUpdated();
    const QString lib8 = both.Path("libAVRTStrellEx.so");
    const QString lib12 = both.Path("libAgoraRtBridge.so");
    SDKManager sdk;
    sdk.InitSDKManager();
    struct Step
    {
        EAVSDKType engine;
        QString mapped;
        QString unmapped;
    };
    for (const Step& step :
         {Step{SDK_STRELL8, lib8, lib12}, Step{SDK_AGORA, lib12, lib8}, Step{SDK_STRELL8, lib8, lib12}}) {
        scripted::ClearCalls();
        com::ComPtr<AVRT::IAVRuntime> runtime;
        ASSERT_TRUE(sdk.LoadSDK(step.engine, runtime.Put()));
        EXPECT_EQ(sdk.GetCurrentSDK(), step.engine);
        EXPECT_TRUE(Mapped(step.mapped));
        EXPECT_FALSE(Mapped(step.unmapped));
        // The runtime of the engine asked for, from its own class.
        EXPECT_EQ(scripted::CallNames(),
                  std::vector<std::string>{std::to_string(int(step.engine)) + ".Created"});

        com::ComPtr<AVRT::IAVEndpoint> endpoint;
        ASSERT_TRUE(sdk.CreateLocalEndpoint(77, endpoint.Put()));
        EXPECT_EQ(endpoint->GetUserID(), 77u);
        endpoint.Reset();
        runtime.Reset();
        sdk.FreeSDK();
        EXPECT_FALSE(sdk.IsSDKValid());
        EXPECT_FALSE(Mapped(step.mapped));
    }
    com::ComPtr<AVRT::IAVEndpoint> endpoint;
    EXPECT_FALSE(sdk.CreateLocalEndpoint(1, endpoint.Put()));
}

TEST_F(LoaderTest, LoadingAnotherEngineWhileOneIsHeldReplacesTheLibrary)
{
    AdapterFolder both({"libAVRTStrellEx.so", "libAgoraRtBridge.so"});
    both.UseAsUpdated();
    SDKManager sdk;
    sdk.InitSDKManager();
    scripted::FailClassObjects(2);
    com::ComPtr<AVRT::IAVRuntime> runtime;
    EXPECT_FALSE(sdk.LoadSDK(SDK_STRELL8, runtime.Put()));
    scripted::ClearCalls();
    ASSERT_TRUE(sdk.LoadSDK(SDK_AGORA, runtime.Put()));
    EXPECT_EQ(scripted::CallNames(), std::vector<std::string>{"12.Created"});
    EXPECT_FALSE(Mapped(both.Path("libAVRTStrellEx.so")));
    runtime.Reset();
    // The destructor frees a library still held.
}

TEST_F(LoaderTest, FreeKeepsTheLibraryWhileARuntimeReferenceLives)
{
    AdapterFolder dir({"libAVRTStrellEx.so"});
    dir.UseAsUpdated();
    const QString path = dir.Path("libAVRTStrellEx.so");
    {
        SDKManager sdk;
        sdk.InitSDKManager();
        com::ComPtr<AVRT::IAVRuntime> runtime;
        ASSERT_TRUE(sdk.LoadSDK(SDK_STRELL8, runtime.Put()));
        // A reader's copy (the version query) outlives the engine's free.
        log.Mark();
        sdk.FreeSDK();
        EXPECT_FALSE(sdk.IsSDKValid());
        if (!Mapped(path)) {
            runtime.Detach(); // its code is gone: releasing it would crash
            FAIL() << "the library was closed under a live runtime";
        }
        EXPECT_TRUE(log.Since().contains("SDKManager::Free|[Info] " + path + " kept loaded: objects alive"))
            << log.Since().join("\n").toStdString();
        char16_t version[100] = {};
        runtime->GetVersion(version, 100);
        runtime.Reset();
        // The next load closes the kept handle once nothing of it lives.
        ASSERT_TRUE(sdk.LoadSDK(SDK_STRELL8, runtime.Put()));
        runtime.Reset();
        sdk.FreeSDK();
        EXPECT_FALSE(Mapped(path));
        // Kept again, released before the loader ends: its end closes it.
        ASSERT_TRUE(sdk.LoadSDK(SDK_STRELL8, runtime.Put()));
        sdk.FreeSDK();
        EXPECT_TRUE(Mapped(path));
        runtime.Reset();
    }
    EXPECT_FALSE(Mapped(path));
    EXPECT_EQ(scripted::LiveObjects(), 0);
}

// True once the loading thread has done what was asked of it before: its
// jobs run one after the other, in the order asked.
bool LoadsSettled()
{
    auto reached = std::make_shared<std::promise<void>>();
    std::future<void> settled = reached->get_future();
    room::LoadLater([reached] { reached->set_value(); }, {});
    return settled.wait_for(std::chrono::milliseconds(testsupport::Patience(10000))) ==
           std::future_status::ready;
}

TEST_F(LoaderTest, TheFirstEngineOpensEarlyYetUnloadsAsBefore)
{
    AdapterFolder both({"libAVRTStrellEx.so", "libAgoraRtBridge.so"});
    both.UseAsUpdated();
    const QString lib8 = both.Path("libAVRTStrellEx.so");
    const QString lib12 = both.Path("libAgoraRtBridge.so");
    enum class Then
    {
        LoadFirst = 1,
        LoadOther,
        EndUnloaded,
    };
    for (Then then : {Then::LoadFirst, Then::LoadOther, Then::EndUnloaded}) {
        SCOPED_TRACE(int(then));
        scripted::ClearCalls();
        {
            SDKManager sdk;
            sdk.InitSDKManager();
            ASSERT_FALSE(Mapped(lib8));
            sdk.PreloadFirstSDK();
            ASSERT_TRUE(LoadsSettled());
            // Open, with no runtime made: the class has not asked for one.
            EXPECT_TRUE(Mapped(lib8));
            EXPECT_TRUE(scripted::CallNames().empty());
            com::ComPtr<AVRT::IAVRuntime> runtime;
            switch (then) {
            case Then::LoadFirst:
                ASSERT_TRUE(sdk.LoadSDK(SDK_STRELL8, runtime.Put()));
                EXPECT_EQ(scripted::CallNames(), std::vector<std::string>{"8.Created"});
                runtime.Reset();
                sdk.FreeSDK();
                EXPECT_FALSE(Mapped(lib8));
                break;
            case Then::LoadOther:
                // The list named the other engine first: the early one goes.
                ASSERT_TRUE(sdk.LoadSDK(SDK_AGORA, runtime.Put()));
                EXPECT_FALSE(Mapped(lib8));
                EXPECT_TRUE(Mapped(lib12));
                runtime.Reset();
                break;
            case Then::EndUnloaded:
                sdk.UninitSDKManager();
                EXPECT_FALSE(Mapped(lib8));
                break;
            }
        }
        EXPECT_FALSE(Mapped(lib8));
        EXPECT_FALSE(Mapped(lib12));
    }
    EXPECT_EQ(scripted::LiveObjects(), 0);
}

TEST(DllModuleTest, LoadAnswersAsTheLoaderExpects)
{
    AdapterFolder dir({"libAVRTStrellEx.so", "libAgoraRtBridge.so"});
    DllModule module;
    EXPECT_EQ(module.Load(QString()), com::E_INVALIDARG);
    EXPECT_EQ(module.Load(dir.Folder() + "/none.so"), com::E_FAIL);
    EXPECT_EQ(module.Load(dir.Path("libAVRTStrellEx.so")), com::S_OK);
    EXPECT_EQ(module.Load(dir.Path("libAVRTStrellEx.so")), com::S_FALSE);
    EXPECT_EQ(module.Load(dir.Path("libAgoraRtBridge.so")), com::S_OK);
    EXPECT_FALSE(Mapped(dir.Path("libAVRTStrellEx.so")));
    void* out = nullptr;
    EXPECT_EQ(DllCreateObject(nullptr, AVRT::CLSID_AVRTStrell8, AVRT::IAVRuntime::kIid, &out),
              com::E_INVALIDARG);
    module.Free();
    EXPECT_FALSE(Mapped(dir.Path("libAgoraRtBridge.so")));
}

} // namespace
