// The engine's start-up, switches, client handler and life span, on the
// fake engine.
#include "BrowserEngine.h"
#include "FakeEngineEnv.h"
#include "QBrowserHandler.h"
#include "QClientBrowserApp.h"
#include "QZBrowserImpl.h"
#include "common/AppPaths.h"
#include "config/IniManager.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QProcess>
#include <QWidget>
#include <thread>

using namespace browsertest;
using cef::fake::FakeBrowser;

namespace {

// One handler with one fake browser, windowed in a native parent or off
// screen.
struct Rig
{
    // Members are destroyed in reverse order, so the browser and handler references go first,
    // while the delegate and the parent window they were given still exist. Keep this order when
    // adding members.
    QWidget parent;
    RecordingDelegate delegate;
    CefRefPtr<client::QBrowserHandler> handler;
    CefRefPtr<FakeBrowser> browser;

    // Returns once the delegate has recorded its creation event, so a test can use the browser at
    // once and later clear or count events without that one slipping in. Failures here are EXPECTs
    // because GoogleTest's fatal checks cannot be used in a constructor.
    explicit Rig(bool offScreen = false, int width = 0, int height = 0)
    {
        // A QWidget gets its native window on demand. Asking for the id creates it, so a windowed
        // browser has a real parent although the widget is not shown.
        parent.winId();
        handler = new client::QBrowserHandler(&delegate, offScreen);
        // A width of 0, the default, leaves the handler without a set size. The paint test relies
        // on this to see the fallback of 1280 by 720.
        if (width > 0) {
            handler->setRenderSize(width, height);
        }
        CefWindowInfo info;
        if (offScreen) {
            info.SetAsWindowless(0);
        } else {
            info.SetAsChild(parent.winId(), CefRect{});
        }
        // The size before the call is the index of the browser about to be added: with three in
        // the engine's list, the new one is at index 3. This needs the fake engine to append it
        // before CreateBrowser returns.
        const size_t before = Engine().browsers.size();
        EXPECT_TRUE(CefBrowserHost::CreateBrowser(info, handler.get(), QStringLiteral("https://page.test/"),
                                                  CefBrowserSettings(), nullptr, nullptr));
        browser = Engine().browsers.at(before);
        EXPECT_TRUE(WaitFor([&] { return delegate.events.contains("created"); }));
    }
    // The engine may still close the browser after the rig is gone. One
    // left open keeps itself and its client, as the engine's do: the rig
    // closes what it opened (an off-screen browser has no window whose end
    // would).
    ~Rig()
    {
        // Detaching comes before the close, so nothing the close sets off reaches a delegate that
        // is about to be destroyed. Tests that count closing calls do so before the rig goes out
        // of scope.
        handler->DetachDelegate();
        // A browser a test has already closed is skipped here. Waiting for Closed on the one
        // closed now keeps its shutdown from running on into the next test.
        if (browser && browser->State() == FakeBrowser::CloseState::Open) {
            browser->GetHost()->CloseBrowser(true);
            EXPECT_TRUE(WaitFor([&] { return browser->State() == FakeBrowser::CloseState::Closed; }));
        }
    }
    CefRefPtr<CefRequest> request(const QString& url)
    {
        CefRefPtr<CefRequest> r = CefRequest::Create();
        r->SetURL(url);
        return r;
    }
};

// With the default null value a match on the name is enough; with a value given, both must match
// in the same entry. The search stops at the first match, so it says nothing about a switch that
// is listed twice.
bool Has(const std::vector<CefCommandLine::Switch>& list, const QString& name,
         const QString& value = QString())
{
    for (const auto& s : list) {
        if (s.name == name && (value.isNull() || s.value == value)) {
            return true;
        }
    }
    return false;
}

} // namespace

// Runs BuildBrowserSwitches as a plain function, from inputs to a list, without starting an
// engine. Each input starts from the defaults and changes just the fields its row is about, so a
// row that differs from "main program" shows the effect of those fields.
TEST(BrowserSwitches, SetsPerHostAndConfiguration)
{
    client::BrowserSwitchInputs mainProgram;
    client::BrowserSwitchInputs recorder;
    recorder.offScreen = true;
    client::BrowserSwitchInputs notice;
    notice.gpuCompositing = false;
    client::BrowserSwitchInputs crashedBefore;
    crashedBefore.cefExitCode = QStringLiteral("-1073741819");
    // Paired with the exit code on purpose: the row still expects the safe GPU set, so a recorded
    // crash outweighs a decision of "1" for compositing.
    crashedBefore.gpuEnable = QStringLiteral("1");
    client::BrowserSwitchInputs gpuZeroBlank;
    // The trailing blank is part of the case. The row expects the ordinary set for this value, so
    // tidying the text would remove the input being covered.
    gpuZeroBlank.gpuEnable = QStringLiteral("0 ");
    // No decision recorded (a first start, a lost settings file) on a
    // display whose OpenGL is software, and a decision that holds there.
    client::BrowserSwitchInputs undecidedSoftware;
    undecidedSoftware.softwareGl = true;
    client::BrowserSwitchInputs decidedSoftware;
    decidedSoftware.softwareGl = true;
    // The two software OpenGL rows differ in this field alone: unset, they give the safe set; with
    // "1", they do not.
    decidedSoftware.gpuEnable = QStringLiteral("1");
    client::BrowserSwitchInputs debugging;
    // With both debugging values set, the row differs from the main program's in one expectation:
    // no-proxy-server is gone.
    debugging.debugPort = QStringLiteral("9222");
    debugging.showWebDevTools = QStringLiteral("73");

    struct Case
    {
        const char* name;
        client::BrowserSwitchInputs in;
        // True asks for enable-media-stream and renderer-process-limit=1 and for no
        // off-screen-rendering-enabled; false asks for the reverse. The two sets therefore exclude
        // each other.
        bool windowedSet;
        // Stands for use-angle=d3d9 and in-process-gpu together. False means that the pair is not
        // complete.
        bool safeGpu;
        bool proxyOff;
        bool lang;
        int shaderCacheSwitches;
    };
    const Case cases[] = {
        {"main program", mainProgram, true, false, true, true, 1},
        {"recording tool", recorder, false, false, false, false, 0},
        {"notice window", notice, true, false, true, true, 1},
        {"crash recorded", crashedBefore, true, true, true, true, 1},
        {"gpu key with a blank", gpuZeroBlank, true, false, true, true, 1},
        {"no decision, software OpenGL", undecidedSoftware, true, true, true, true, 1},
        {"compositing decided on, software OpenGL", decidedSoftware, true, false, true, true, 1},
        {"debugging", debugging, true, false, false, true, 1},
    };
    for (const Case& c : cases) {
        // A fresh command line for each row, so no switch of an earlier row can count as already
        // present.
        CefRefPtr<CefCommandLine> existing = CefCommandLine::CreateCommandLine();
        QStringList logs;
        const auto list = client::BuildBrowserSwitches(c.in, *existing, &logs);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(list.front().name, QStringLiteral("enable-features"));
        EXPECT_EQ(list.front().value, QStringLiteral("ClipboardAPI"));
        EXPECT_EQ(Has(list, "enable-media-stream"), c.windowedSet);
        EXPECT_EQ(Has(list, "renderer-process-limit", "1"), c.windowedSet);
        EXPECT_EQ(Has(list, "off-screen-rendering-enabled"), !c.windowedSet);
        EXPECT_EQ(Has(list, "use-angle", "d3d9") && Has(list, "in-process-gpu"), c.safeGpu);
        EXPECT_EQ(Has(list, "no-proxy-server"), c.proxyOff);
        EXPECT_EQ(Has(list, "lang", "en"), c.lang);
        // Counted rather than looked up, because Has would also accept a duplicate: the windowed
        // rows want the switch exactly once, the recording tool not at all.
        const int shader = static_cast<int>(std::count_if(list.begin(), list.end(), [](const auto& s) {
            return s.name == QLatin1String("disable-gpu-shader-disk-cache");
        }));
        EXPECT_EQ(shader, c.shaderCacheSwitches);
    }

    // The debug port opens remote debugging from localhost only.
    const auto debug = client::BuildBrowserSwitches(debugging, *CefCommandLine::CreateCommandLine(), nullptr);
    EXPECT_TRUE(Has(debug, "remote-debugging-port", "9222"));
    EXPECT_TRUE(Has(debug, "remote-allow-origins", "http://localhost:9222"));
    EXPECT_FALSE(Has(client::BuildBrowserSwitches(mainProgram, *CefCommandLine::CreateCommandLine(), nullptr),
                     "remote-debugging-port"));

    // The windowed set: fourteen switches in the engine's order after the
    // first one.
    const auto windowed =
        client::BuildBrowserSwitches(mainProgram, *CefCommandLine::CreateCommandLine(), nullptr);
    QStringList names;
    // Index 0 is enable-features, checked in the table above. The loop reads 1 to 14 without a
    // bounds check, so the list needs at least 15 entries. Others, such as lang, come after these
    // and are left out of the order being compared.
    for (size_t i = 1; i <= 14; ++i) {
        names << windowed[i].name;
    }
    EXPECT_EQ(names.join(','),
              QStringLiteral("disable-software-rasterizer,disable-kill-after-bad-ipc,"
                             "disable-web-security,disable-renderer-accessibility,disable-features,"
                             "ppapi-flash-path,ppapi-flash-version,renderer-process-limit,"
                             "autoplay-policy,enable-media-stream,disable-gpu-watchdog,"
                             "disable-gpu-sandbox,enable-webgl,ignore-gpu-blocklist"));

    // The safe set logs the exit code it was chosen for.
    QStringList logs;
    // The logs argument is optional: the calls above pass a null pointer, this one collects the
    // lines.
    client::BuildBrowserSwitches(crashedBefore, *CefCommandLine::CreateCommandLine(), &logs);
    EXPECT_TRUE(logs.contains(QStringLiteral("crash_cef_exitCode: -1073741819")));
}

TEST(BrowserSwitches, UnsupportedOnesAreDroppedByTheEngineLayer)
{
    // Building and filtering are separate steps: BuildBrowserSwitches does put use-angle and
    // remote-allow-origins into its lists, and the engine layer reports them as unsupported. A
    // switch seen in a built list has therefore not necessarily reached the engine.
    for (const char* name :
         {"ppapi-flash-path", "ppapi-flash-version", "use-angle", "remote-allow-origins"}) {
        EXPECT_TRUE(cef::IsUnsupportedSwitch(QString::fromLatin1(name))) << name;
    }
    EXPECT_FALSE(cef::IsUnsupportedSwitch(QStringLiteral("remote-debugging-port")));
    EXPECT_FALSE(cef::IsUnsupportedSwitch(QStringLiteral("enable-media-stream")));
}

// The test needs an engine that is already running: it makes one further InitBrowser call and
// still expects a count of one start. Its other checks read what that first start left in the fake
// engine.
TEST(BrowserEngineStart, StartsOnceOnTheCallingThread)
{
    EXPECT_FALSE(State().mainThreadBeforeInit);
    EXPECT_TRUE(IQZBrowser::IsMainThread());
    // Starts as true, so a lambda that did not run would fail the check below. The join before the
    // read makes the plain bool enough.
    bool onWorker = true;
    std::thread([&] { onWorker = IQZBrowser::IsMainThread(); }).join();
    EXPECT_FALSE(onWorker);

    // The first record decided: a second start (off screen) changes nothing.
    auto offscreen = std::make_shared<SGlobalInitParam>();
    offscreen->offScreen = true;
    IQZBrowser::InitBrowser(offscreen);
    EXPECT_EQ(Engine().initializations, 1);
    EXPECT_TRUE(Engine().commandLine->HasSwitch(QStringLiteral("enable-media-stream")));
    EXPECT_FALSE(Engine().commandLine->HasSwitch(QStringLiteral("off-screen-rendering-enabled")));

    // Settings of the only start: counter 0, default version, beside the
    // program, under the per-user product folder.
    const CefSettings& s = Engine().settings;
    EXPECT_TRUE(s.no_sandbox);
    EXPECT_EQ(s.browser_subprocess_path, AppPaths::ProgramDir() + QStringLiteral("/QZCefSubProcess"));
    EXPECT_EQ(s.cache_path, AppPaths::UserDataDir() + QStringLiteral("/Cache"));
    EXPECT_EQ(s.log_file, AppPaths::UserDataDir() +
                              QStringLiteral("/logs/QZClient_Cef_%1_0.log").arg(LogManager::logUniqueName()));
    // The text ends in /1 because no version was configured when the engine started. These
    // settings were taken at the start, so a version written to the ini later does not alter them.
    EXPECT_EQ(
        s.user_agent_product,
        QStringLiteral("Mozilla/5.0 (Windows NT 10.0; Win64; x64) Chrome/111.0.556.148 QZClient-win/1"));
    EXPECT_EQ(s.log_severity, LOGSEVERITY_ERROR);
}

// BuildEngineSettings is called directly, so hosts other than the running one can be checked
// without a second engine start. The last argument is the counter that ends the log's name: 2
// gives a name ending in _2.log.
TEST(BrowserEngineStart, SettingsPathsForEachHost)
{
    const CefSettings assistant = qzcef::BuildEngineSettings(false, true, 0);
    EXPECT_EQ(assistant.cache_path, AppPaths::AppDataDir() + QStringLiteral("/Tavlo/assistant/Tavlo/Cache"));
    EXPECT_TRUE(assistant.log_file.startsWith(AppPaths::AppDataDir() +
                                              QStringLiteral("/Tavlo/assistant/Tavlo/logs/")));

    const CefSettings recorder = qzcef::BuildEngineSettings(true, false, 2);
    EXPECT_TRUE(recorder.log_file.endsWith(
        QStringLiteral("/logs/QZClient_offline_Cef_%1_2.log").arg(LogManager::logUniqueName())));
    // The off-screen host turns windowless rendering on and the engine's own message loop thread
    // off; the two settings change together.
    EXPECT_TRUE(recorder.windowless_rendering_enabled);
    EXPECT_FALSE(recorder.multi_threaded_message_loop);

    // The version is read when the settings are built: the call after this write already carries
    // 3.4.5 at the end of its user agent.
    IniManager::SetSubConfigIniValue(QStringLiteral("/CEFCACHE/qzversion"), QStringLiteral("3.4.5"));
    EXPECT_TRUE(qzcef::BuildEngineSettings(false, false, 1)
                    .user_agent_product.endsWith(QStringLiteral("QZClient-win/3.4.5")));
}

TEST(BrowserEngineStart, QueuedTasksRunLaterInOrderOnTheEngineThread)
{
    std::vector<int> ran;
    std::thread::id where;
    IBrowserTask::QueueCEFTasks([&] { ran.push_back(1); });
    // Joining the worker before the third task is queued fixes the order, so the expected 1, 2, 3
    // does not depend on how the threads are scheduled. The tasks all run on the engine thread,
    // which is this one, so the vector needs no lock.
    std::thread([&] { IBrowserTask::QueueCEFTasks([&] { ran.push_back(2); }); }).join();
    IBrowserTask::QueueCEFTasks([&] {
        ran.push_back(3);
        where = std::this_thread::get_id();
    });
    // An empty task has to be dropped when queued or run: calling an empty std::function throws.
    // The list must still end with three entries.
    IBrowserTask::QueueCEFTasks(nullptr);
    EXPECT_TRUE(ran.empty()) << "a task ran inside the call that queued it";
    ASSERT_TRUE(WaitFor([&] { return ran.size() == 3; }));
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(where, std::this_thread::get_id());
}

// Needs a count of 0 on entry. The calls take it through 1, 2, 1 and 0, and the last two decreases
// find it at 0 and leave it there, each with its own log line. The compared list is in log order,
// so it checks that trace step by step and not just the final count.
TEST(BrowserEngineStart, BrowserCountNeverDropsBelowZero)
{
    IQZBrowser::IncreaseBrowserCount();
    IQZBrowser::IncreaseBrowserCount();
    IQZBrowser::DecreaseBrowserCount();
    EXPECT_EQ(IQZBrowser::GetBrowserCount(), 1);
    IQZBrowser::DecreaseBrowserCount();
    IQZBrowser::DecreaseBrowserCount();
    IQZBrowser::DecreaseBrowserCount();
    EXPECT_EQ(IQZBrowser::GetBrowserCount(), 0);
    EXPECT_EQ(Matching(BrowserLogLines(), {"browser count 1 : 1", "browser count 1 : 2", "browser count : 1",
                                           "browser count : 0", "browser count already 0"}),
              QStringList({"browser count 1 : 1", "browser count 1 : 2", "browser count : 1",
                           "browser count : 0", "browser count already 0", "browser count already 0"}));
}

TEST(BrowserHandlerPolicy, PopupsNavigationsAndResources)
{
    Rig rig;
    CefRefPtr<CefFrame> frame = rig.browser->GetMainFrame();
    struct Popup
    {
        const char* target;
        bool loadsInFrame;
    };
    for (const Popup& p :
         {Popup{"https://a.test/next", true}, Popup{"https://a.test/?back=http://b.test", false},
          Popup{"HTTP://a.test/", false}, Popup{"http://a.test/", false}}) {
        // Cleared for each target, so the comparison with a one-element list also catches a second
        // load.
        rig.browser->loads.clear();
        EXPECT_TRUE(rig.handler->OnBeforePopup(rig.browser.get(), frame, p.target, QString(), true))
            << p.target;
        EXPECT_EQ(rig.browser->loads == QStringList{p.target}, p.loadsInFrame) << p.target;
    }

    struct Nav
    {
        const char* url;
        bool cancelled;
    };
    for (const Nav& n : {Nav{"http://a.test/", true}, Nav{"HTTP://a.test/", true},
                         Nav{" https://a.test/", false}, Nav{"https://a.test/go/http://b.test", false},
                         Nav{"https://host.vip:8080/", true}, Nav{"https://host.VIP:8080/", true},
                         Nav{"file:///tmp/page.html", false}, Nav{"data:text/html,x", false}}) {
        EXPECT_EQ(rig.handler->OnBeforeBrowse(rig.browser.get(), frame, rig.request(n.url), false, false),
                  n.cancelled)
            << n.url;
    }

    struct Resource
    {
        const char* url;
        cef_return_value_t result;
    };
    for (const Resource& r :
         {Resource{"http://cdn.test/a.js", RV_CANCEL}, Resource{"Http://cdn.test/a.js", RV_CANCEL},
          Resource{"https://cdn.test/a.js?u=http://x", RV_CONTINUE}}) {
        EXPECT_EQ(rig.handler->OnBeforeResourceLoad(rig.browser.get(), frame, rig.request(r.url), nullptr),
                  r.result)
            << r.url;
    }
}

TEST(BrowserHandlerPolicy, ConsoleLoadErrorsDragsKeysPermissionsCertificates)
{
    Rig rig;
    CefRefPtr<CefFrame> frame = rig.browser->GetMainFrame();
    auto& h = *rig.handler;

    // Console: info swallowed, empty error refused, warnings forwarded.
    EXPECT_TRUE(h.OnConsoleMessage(rig.browser.get(), LOGSEVERITY_INFO, "info", "s", 1));
    EXPECT_FALSE(h.OnConsoleMessage(rig.browser.get(), LOGSEVERITY_ERROR, "", "s", 1));
    EXPECT_TRUE(h.OnConsoleMessage(rig.browser.get(), LOGSEVERITY_WARNING, "warn", "s", 1));
    EXPECT_EQ(rig.delegate.consoles, QStringList{"warn"});

    // Load errors: aborted and unknown scheme in a spotify: frame ignored.
    h.OnLoadError(rig.browser.get(), frame, ERR_ABORTED, "aborted", "https://a.test/");
    // The frame's address is changed for the second error, as the exemption depends on it, and put
    // back so that the third is judged on an ordinary page. The one event left carries -102, the
    // code of ERR_CONNECTION_REFUSED.
    rig.browser->url = QStringLiteral("spotify:track:1");
    h.OnLoadError(rig.browser.get(), frame, ERR_UNKNOWN_URL_SCHEME, "scheme", "spotify:track:1");
    rig.browser->url = QStringLiteral("https://page.test/");
    h.OnLoadError(rig.browser.get(), frame, ERR_CONNECTION_REFUSED, "refused", "https://a.test/");
    EXPECT_EQ(rig.delegate.events.filter("loaderror"), QStringList{"loaderror:-102"});

    // Drags: always refused; the first file passes only with the link bit.
    CefRefPtr<CefDragData> files = CefDragData::Create();
    files->AddFile("/tmp/one.png");
    files->AddFile("/tmp/two.png");
    EXPECT_TRUE(h.OnDragEnter(rig.browser.get(), files, DRAG_OPERATION_COPY));
    EXPECT_TRUE(rig.delegate.dragged.isEmpty());
    // The same two files as before, now with the link bit next to the copy bit: the delegate hears
    // of the first file and not of the second.
    EXPECT_TRUE(h.OnDragEnter(rig.browser.get(), files, DRAG_OPERATION_COPY | DRAG_OPERATION_LINK));
    EXPECT_EQ(rig.delegate.dragged, QStringList{"/tmp/one.png"});

    // Space outside editable fields is eaten, nothing else.
    struct Key
    {
        int code;
        bool editable;
        bool eaten;
    };
    for (const Key& k : {Key{32, false, true}, Key{32, true, false}, Key{65, false, false}}) {
        CefKeyEvent e;
        e.windows_key_code = k.code;
        e.focus_on_editable_field = k.editable;
        // The verdict depends on the key and the field, not on the event type. A handler that ate
        // just the key-down would still let the character through.
        for (auto type : {KEYEVENT_RAWKEYDOWN, KEYEVENT_KEYUP, KEYEVENT_CHAR}) {
            e.type = type;
            EXPECT_EQ(h.OnPreKeyEvent(rig.browser.get(), e, nullptr, nullptr), k.eaten)
                << k.code << k.editable;
        }
    }

    // The clipboard alone is granted; anything with it is left to the engine.
    CefRefPtr<CefPermissionPromptCallback> clip(new CefPermissionPromptCallback(nullptr));
    EXPECT_TRUE(h.OnShowPermissionPrompt(rig.browser.get(), 1, "https://a.test",
                                         CEF_PERMISSION_TYPE_CLIPBOARD, clip));
    EXPECT_EQ(clip->Result(), CEF_PERMISSION_RESULT_ACCEPT);
    CefRefPtr<CefPermissionPromptCallback> both(new CefPermissionPromptCallback(nullptr));
    // The request must equal the clipboard bit, not merely contain it. With the camera added the
    // handler returns false and must leave the callback unanswered, so that the engine can still
    // decide.
    EXPECT_FALSE(h.OnShowPermissionPrompt(rig.browser.get(), 2, "https://a.test",
                                          CEF_PERMISSION_TYPE_CLIPBOARD | CEF_PERMISSION_TYPE_CAMERA_STREAM,
                                          both));
    EXPECT_FALSE(both->Answered());

    // Certificate errors are never let through.
    CefRefPtr<CefCallback> cert(new CefCallback(nullptr));
    h.OnCertificateError(rig.browser.get(), ERR_CERT_AUTHORITY_INVALID, "https://bad.test/", cert);
    EXPECT_FALSE(cert->Accepted());

    // Downloads go through the save dialog under the suggested name.
    QString target;
    bool dialog = false;
    // The callback stores what the handler passes on. Name and flag start empty and false, so a
    // handler that did not continue the download would fail both checks.
    CefRefPtr<CefBeforeDownloadCallback> dl(new CefBeforeDownloadCallback([&](const CefString& p, bool d) {
        target = p;
        dialog = d;
    }));
    h.OnBeforeDownload(rig.browser.get(), new CefDownloadItem(), "report.pdf", dl);
    EXPECT_EQ(target, QStringLiteral("report.pdf"));
    EXPECT_TRUE(dialog);
}

TEST(BrowserHandlerPolicy, OnlyAllowedSchemesReachTheDesktop)
{
    Rig rig;
    // Sets the page address on each call, so a spotify: frame from one check does not leak into
    // the next. That frame address alone is enough to refuse a mailto: link that passes from an
    // ordinary page.
    auto allowed = [&](const QString& url, const QString& frameUrl = QStringLiteral("https://page.test/")) {
        rig.browser->url = frameUrl;
        bool allow = false;
        rig.handler->OnProtocolExecution(rig.browser.get(), rig.browser->GetMainFrame(), rig.request(url),
                                         allow);
        return allow;
    };
    EXPECT_TRUE(allowed("mailto:someone@example.test"));
    EXPECT_TRUE(allowed("tavlo://open?class=1"));
    EXPECT_TRUE(allowed("MAILTO:someone@example.test"));
    EXPECT_FALSE(allowed("ftp://files.test/"));
    EXPECT_FALSE(allowed("file:///etc/passwd"));
    EXPECT_FALSE(allowed("mailto:a@b.test", "spotify:track:1"));

    // The configured list replaces the built-in one, so mailto: is refused from here on, and the
    // checks of the default list must stay above this line. Listing javascript or file does not
    // open them.
    IniManager::SetSubConfigIniValue(QStringLiteral("/Browser/ExternalSchemes"),
                                     QStringLiteral("zoommtg, javascript,file"));
    EXPECT_TRUE(allowed("zoommtg://join"));
    EXPECT_FALSE(allowed("javascript:alert(1)"));
    EXPECT_FALSE(allowed("file:///etc/passwd"));
    EXPECT_FALSE(allowed("mailto:a@b.test"));
}

TEST(BrowserHandlerPolicy, ClosingAndDetachedDelegateForwardNothing)
{
    Rig rig;
    CefRefPtr<CefFrame> frame = rig.browser->GetMainFrame();
    // The temporary rig lives until the end of the full expression, so its browser is valid during
    // the call. Being told of a browser it does not own must not put this handler into the closing
    // state.
    EXPECT_FALSE(rig.handler->DoClose(Rig().browser.get())) << "another browser";
    EXPECT_FALSE(rig.handler->IsClosing());
    // False lets the engine go on with the close; the handler just notes that closing has begun,
    // and that state is what silences the calls below.
    EXPECT_FALSE(rig.handler->DoClose(rig.browser.get()));
    EXPECT_TRUE(rig.handler->IsClosing());

    rig.browser->loads.clear();
    EXPECT_TRUE(rig.handler->OnBeforePopup(rig.browser.get(), frame, "https://a.test/", QString(), true));
    // The popup is still refused, but its https address is no longer loaded in the frame, as it
    // would be while the browser is open.
    EXPECT_TRUE(rig.browser->loads.isEmpty());
    rig.handler->OnLoadEnd(rig.browser.get(), frame, 200);
    rig.handler->OnLoadError(rig.browser.get(), frame, ERR_FAILED, "x", "y");
    EXPECT_FALSE(rig.delegate.events.contains("loadend"));
    EXPECT_TRUE(rig.delegate.events.filter("loaderror").isEmpty());

    Rig other;
    other.handler->DetachDelegate();
    // Events from the creation are already in the list, so the check compares with this count
    // instead of expecting an empty list.
    const int before = other.delegate.events.size();
    EXPECT_TRUE(other.handler->OnConsoleMessage(other.browser.get(), LOGSEVERITY_ERROR, "late", "s", 1));
    other.handler->OnLoadEnd(other.browser.get(), other.browser->GetMainFrame(), 200);
    other.handler->OnTitleChange(other.browser.get(), "t");
    EXPECT_EQ(other.delegate.events.size(), before);
    EXPECT_TRUE(other.delegate.consoles.isEmpty());
}

TEST(BrowserLifeSpan, CloseFromAWorkerTellsTheDelegateOnce)
{
    Rig rig;
    // The worker has ended before the wait begins, so the close has to be carried out by what it
    // left for the engine thread.
    std::thread([&] { rig.handler->CloseAllBrowsers(false); }).join();
    ASSERT_TRUE(WaitFor([&] { return rig.delegate.closedCalls == 1; }));
    EXPECT_TRUE(rig.handler->IsClosing());
    // Runs whatever is still queued. Without it a second closing call could arrive after the count
    // was checked and go unnoticed.
    Drain();
    EXPECT_EQ(rig.delegate.closedCalls, 1);
    EXPECT_EQ(rig.browser->State(), cef::BrowserBase::CloseState::Closed);

    // Closed: a later close request and detach change nothing.
    rig.handler->CloseAllBrowsers(true);
    rig.handler->DetachDelegate();
    Drain();
    EXPECT_EQ(rig.delegate.closedCalls, 1);
    const QStringList lines =
        Matching(BrowserLogLines(), {"will detach delegate.", "already detach delegate."});
    EXPECT_GE(lines.count("will detach delegate."), 1);
    // Each detach writes one line on entry and one when done. The log covers the whole process, so
    // the test compares the two counts instead of expecting a fixed number.
    EXPECT_EQ(lines.count("will detach delegate."), lines.count("already detach delegate."));
    for (const QString& line : BrowserLogLines().filter("detach delegate.")) {
        EXPECT_TRUE(line.contains("[QZCef][client::QBrowserHandler::DetachDelegate][")) << line.toStdString();
    }
}

TEST(BrowserLifeSpan, DelegateMayDestroyItsOwnerWhenTold)
{
    QWidget parent;
    parent.winId();
    RecordingDelegate delegate;
    std::shared_ptr<IQZBrowser> owner = IQZBrowser::create();
    // Resetting the last owner here destroys the browser object while its own closing notice is
    // still on the call stack. Code that runs after that notice must not rely on the owner being
    // alive.
    delegate.onClosed = [&] { owner.reset(); }; // detaches from inside the call
    auto param = std::make_shared<SBrowserParam>();
    param->url = "https://page.test/";
    param->delegate = &delegate;
    param->parentWindow = parent.winId();
    ASSERT_TRUE(owner->createCefBrowser(param));
    ASSERT_TRUE(WaitFor([&] { return delegate.events.contains("created"); }));
    owner->AttachBrowser(Engine().browsers.back().get());
    EXPECT_GT(owner->GetBrowserId(), 0);
    owner->CloseAllBrowsers(false);
    ASSERT_TRUE(WaitFor([&] { return delegate.closedCalls == 1; }));
    EXPECT_EQ(owner, nullptr);
}

TEST(BrowserLifeSpan, OffScreenPaintsReachTheFrameCallback)
{
    struct Frame
    {
        int width;
        int height;
        int size;
    };
    // Declared before the rigs, so it outlives the callbacks that write to it. Both write to the
    // same list, in paint order: index 0 is the sized browser, index 1 the unsized one.
    std::vector<Frame> frames;
    Rig sized(true, 800, 600);
    sized.handler->setRenderFrameCallback([&](const void*, int w, int h, int size) {
        frames.push_back({w, h, size});
    });
    Rig unsized(true);
    unsized.handler->setRenderFrameCallback([&](const void*, int w, int h, int size) {
        frames.push_back({w, h, size});
    });

    // The paint counter is static and shared by all handlers, so the test checks how far it rises
    // rather than its value.
    const int before = client::QBrowserHandler::PaintCount();
    sized.browser->Paint();
    unsized.browser->Paint();
    EXPECT_EQ(client::QBrowserHandler::PaintCount(), before + 2);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].width, 800);
    EXPECT_EQ(frames[0].height, 600);
    // Four bytes for each pixel: 800 x 600 x 4 = 1920000.
    EXPECT_EQ(frames[0].size, 1920000);
    EXPECT_EQ(frames[1].width, 1280);
    EXPECT_EQ(frames[1].height, 720);

    // A windowed browser paints nothing.
    Rig windowed;
    windowed.browser->Paint();
    EXPECT_EQ(frames.size(), 2u);
}

TEST(SubProcessEntry, WithoutATypeItExitsAtOnceWithItsLog)
{
    QProcess child;
    // Passes the child's output on to the test's own, so a failed start can be read in the test
    // log.
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(testsupport::BinDir() + "/QZCefSubProcess", QStringList());
    ASSERT_TRUE(testsupport::Ended(child, 15000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0);
    const QString pid = QString::number(child.processId());
    const QStringList logs =
        QDir(AppPaths::LogsDir())
            .entryList({LogManager::FilePrefix(LogManager::LOG_CEF_RENDERER) + QStringLiteral("*")},
                       QDir::Files);
    // Exactly one renderer log must match, so no other process may have written one into this
    // folder before.
    ASSERT_EQ(logs.size(), 1) << logs.join(',').toStdString();
    QFile log(QDir(AppPaths::LogsDir()).filePath(logs.first()));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("sub-process start, type: (none)"));
}
