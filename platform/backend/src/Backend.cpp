/*
 * Builds the whole back-end in one process and runs it: Start creates the services from the
 * options and the seed, hangs their routes on three routers (main, plain and live hook), opens the
 * sockets and starts serving. The services are tied together by references and by lambdas holding
 * raw pointers, so the order of construction is part of the design. The HTTP servers start last,
 * once the bound ports are known and handed to the services that need them. Stop halts what was
 * built, in a fixed order, and ReadyLine reports the ports.
 */
#include "Backend.h"

#include "BackendLog.h"
#include "ClassExtras.h"
#include "ClassRooms.h"
#include "CourseJson.h"
#include "DetectionService.h"
#include "FileUploads.h"
#include "HttpServing.h"
#include "IssuedSecrets.h"
#include "LoopbackPorts.h"
#include "MediaRelay.h"
#include "RtsigServer.h"
#include "SecretFiles.h"
#include "SignallingServer.h"
#include "SpeedTestRoutes.h"
#include "SubClassRooms.h"
#include "WebDesktopPage.h"

#include <Poco/Exception.h>
#include <Poco/Net/Context.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/SSLManager.h>
#include <Poco/Net/SecureServerSocket.h>
#include <Poco/Net/ServerSocket.h>
#include <fstream>

namespace backend {
namespace {

// Ties Poco's SSL set-up and tear-down to one object's lifetime. Start holds it as a function
// static, so it is set up once, at the first start with TLS, and torn down at process exit, not
// when a Backend stops.
struct SslLibrary
{
    SslLibrary() { Poco::Net::initializeSSL(); }
    ~SslLibrary() { Poco::Net::uninitializeSSL(); }
};

} // namespace

Backend::Backend(BackendOptions options) : m_options(std::move(options)) {}

Backend::~Backend()
{
    // This also runs for a backend that never started or failed half-way, which is why Stop tests
    // its pointers.
    Stop();
}

// Returns false with *error set at the first step that fails. What was built by then stays in the
// members, and parts already running, such as the media relay, keep running until Stop or the
// destructor.
bool Backend::Start(std::string* error)
{
    std::string adminSecret;
    // The secret is written only when the folder step before it succeeded; the || keeps that
    // order.
    if (!CloseDataFolder(m_options.dataDir, error) ||
        !WriteAdminSecret(m_options.dataDir, &adminSecret, error)) {
        return false;
    }
    m_router.SetAdminSecret(adminSecret);
    m_plainRouter.SetAdminSecret(adminSecret);
    m_liveHookRouter.SetAdminSecret(adminSecret);
    // The seed has to be complete before the first service is built, because they are constructed
    // from m_seed. The live push addition below therefore comes right after loading.
    if (!SeedData::LoadOrCreate(m_options.dataDir, &m_seed, error)) {
        return false;
    }
    if (!m_options.livePushPrefix.empty()) {
        LiveHookRoutes::AddLivePush(&m_seed, m_options.livePushPrefix, m_options.livePushKey);
    }
    // Only tests that the file opens, so a bad path fails before any service exists. The path
    // itself goes to the signalling server further down, and an empty one skips the test.
    if (!m_options.keysFile.empty() && !std::ifstream(m_options.keysFile).good()) {
        *error = "cannot read the key table " + m_options.keysFile;
        return false;
    }

    IssuedSecrets::Remember(adminSecret);
    IssuedSecrets::RememberSeed(m_seed);
    IssuedSecrets::Register(m_router);
    m_storage = std::make_unique<ObjectStorage>(m_seed, m_options.dataDir, std::chrono::hours(1));
    m_storage->Register(m_router);
    m_router.SetVirtualHostBucket(m_seed.bucket);
    m_reportSinks = std::make_unique<ReportSinks>(m_seed, m_options.dataDir);
    m_reportSinks->Register(m_router);
    m_setupRoutes = std::make_unique<SetupRoutes>(m_options.dataDir);
    m_setupRoutes->Register(m_router);
    // These are the routes shown here going to the plain router; the same service also answers on
    // the main one.
    m_setupRoutes->RegisterPlain(m_plainRouter);
    m_liveHook = std::make_unique<LiveHookRoutes>(m_seed);
    // Goes to the live hook router alone, so these routes are served only when a live hook port is
    // configured.
    m_liveHook->Register(m_liveHookRouter);
    m_courseware = std::make_unique<CoursewareService>(m_seed, m_options.dataDir);
    m_courseware->Register(m_router);
    m_h5Course = std::make_unique<H5CourseService>(m_seed);
    m_h5Course->Register(m_router);
    m_strunaPush = std::make_unique<StrunaPush>(m_options.dataDir);
    m_strunaPush->Register(m_router);
    m_lessons = std::make_unique<LessonService>(m_seed, m_options.dataDir);
    m_lessons->Register(m_router);
    m_login = std::make_unique<LoginService>(m_seed, m_options.dataDir);
    m_login->Register(m_router);
    m_classInfo =
        std::make_unique<ClassInfoService>(m_seed, [login = m_login.get()](const std::string& token) {
            return login->AccountByChatToken(token);
        });
    m_classInfo->Register(m_router);
    m_classroom = std::make_unique<ClassroomService>(
        m_seed, m_options.dataDir,
        [login = m_login.get()](const std::string& token) { return login->AccountByChatToken(token); });
    m_classroom->Register(m_router);
    m_studentDetails = std::make_unique<StudentDetailRoutes>(
        m_seed, m_options.dataDir,
        [login = m_login.get()](const std::string& token) { return login->AccountByChatToken(token); });
    m_studentDetails->Register(m_router);
    m_studentCentre = std::make_unique<StudentCentreRoutes>(
        m_seed, m_options.dataDir,
        [login = m_login.get()](const std::string& token) { return login->AccountByChatToken(token); });
    m_studentCentre->Register(m_router);
    m_oneToOne = std::make_unique<OneToOneRoutes>(
        m_seed, m_options.dataDir,
        [login = m_login.get()](const std::string& token) { return login->AccountByChatToken(token); });
    m_oneToOne->Register(m_router);
    m_qzpVideos = std::make_unique<QzpVideoRoutes>(m_seed, m_options.dataDir);
    m_qzpVideos->Register(m_router);
    m_books = std::make_unique<BookRoutes>(
        m_seed, m_options.dataDir,
        [login = m_login.get()](const std::string& token) { return login->AccountByChatToken(token); });
    m_books->Register(m_router);
    m_substitutes = std::make_unique<SubstituteRoutes>(
        m_seed, m_options.dataDir,
        [login = m_login.get()](const std::string& token) { return login->AccountByChatToken(token); });
    m_substitutes->Register(m_router);
    m_roomReports = std::make_unique<RoomReportRoutes>(
        m_seed, m_options.dataDir,
        [login = m_login.get()](const std::string& token) { return login->AccountByChatToken(token); });
    m_roomReports->Register(m_router);
    m_classTools = std::make_unique<ClassToolsService>(
        m_seed, m_options.dataDir,
        [login = m_login.get()](const std::string& token) { return login->AccountByChatToken(token); });
    m_classTools->Register(m_router);
    m_critReports = std::make_unique<CritReportRoutes>(
        m_options.dataDir,
        [login = m_login.get()](const std::string& token) { return login->AccountByChatToken(token); });
    m_critReports->Register(m_router);
    m_deviceReports = std::make_unique<DeviceReportRoutes>(
        m_options.dataDir,
        [login = m_login.get()](const std::string& token) { return login->AccountByChatToken(token); });
    m_deviceReports->Register(m_router);
    m_teachingAssist = std::make_unique<TeachingAssistRoutes>(
        m_options.dataDir,
        [login = m_login.get()](const std::string& token) { return login->AccountByChatToken(token); });
    m_teachingAssist->Register(m_router);
    m_assistantActions = std::make_unique<AssistantActionRoutes>(
        m_options.dataDir, [seed = &m_seed](uint64_t uid) { return seed->FindByUid(uid); });
    m_assistantActions->Register(m_router);
    m_updates =
        std::make_unique<UpdateService>(m_options.dataDir, [login = m_login.get()](const std::string& token) {
            return login->AccountByChatToken(token);
        });
    // Init can fail, so it comes before the routes are added and ends the start with its own error
    // text.
    if (!m_updates->Init(error)) {
        return false;
    }
    m_updates->Register(m_router);
    m_deviceConfig = std::make_unique<DeviceConfigService>(
        m_seed, m_options.dataDir,
        [login = m_login.get()](const std::string& token) { return login->AccountByChatToken(token); });
    m_deviceConfig->Register(m_router);
    m_cdnTest = std::make_unique<CdnTestRoutes>(m_options.dataDir);
    m_cdnTest->Register(m_router);
    RegisterWebDesktopPage(m_router);
    m_deviceCheck = std::make_unique<DeviceCheckRoutes>(
        m_seed, m_options.dataDir,
        [login = m_login.get()](const std::string& token) { return login->AccountByChatToken(token); });
    m_deviceCheck->Register(m_router);
    m_bandwidthTests = std::make_unique<BandwidthTestRoutes>(m_options.dataDir);
    m_bandwidthTests->Register(m_router);
    SpeedTestRoutes::Register(m_router);
    m_chat = std::make_unique<ChatService>(
        m_seed, m_options.dataDir,
        [login = m_login.get()](const std::string& token) { return login->AccountByChatToken(token); });
    m_chat->Register(m_router);
    m_decorations = std::make_unique<DecorationRoutes>(
        m_options.dataDir,
        [login = m_login.get()](const std::string& token) { return login->AccountByChatToken(token); },
        [&seed = m_seed](uint64_t classId, const Account& account) {
            // The client asks with the plain id; a styled course keys its
            // style in the top byte.
            constexpr uint64_t kIdMask = 0x00FFFFFFFFFFFFFFULL;
            for (const Course& course : seed.courses) {
                // A course stored as 0x0200000000000007 is found both by that full id, through the
                // first test, and by 7, through the masked one. The mask is applied to the stored
                // id only, so a request with a different top byte does not match.
                if (course.classId == classId || (course.classId & kIdMask) == classId) {
                    return IsMember(course, account.uid);
                }
            }
            return false;
        });
    m_decorations->Register(m_router);
    m_magic = std::make_unique<MagicExpressionService>(
        m_options.dataDir,
        [login = m_login.get()](const std::string& token) { return login->AccountByChatToken(token); });
    m_magic->Register(m_router);
    m_emoji =
        std::make_unique<EmojiService>(m_options.dataDir, [login = m_login.get()](const std::string& token) {
            return login->AccountByChatToken(token);
        });
    m_emoji->Register(m_router);
    m_featureSwitches = std::make_unique<FeatureSwitchRoutes>(
        m_options.dataDir,
        [login = m_login.get()](const std::string& token) { return login->AccountBySsoToken(token); });
    m_featureSwitches->Register(m_router);
    m_teacherTimetable = std::make_unique<TeacherTimetableRoutes>(
        m_seed, m_options.dataDir,
        [login = m_login.get()](const std::string& token) { return login->AccountByChatToken(token); });
    m_teacherTimetable->Register(m_router);
    m_studentSongs = std::make_unique<StudentSongRoutes>(
        *m_storage, m_options.dataDir,
        [login = m_login.get()](const std::string& token) { return login->AccountByChatToken(token); });
    m_studentSongs->Register(m_router);
    // Login and updates need each other: the update service was built with a lookup into m_login,
    // so login can get its side only now, through a setter. The raw pointer requires m_updates to
    // stay alive as long as login may call it.
    m_login->SetUpdateProvider([updates = m_updates.get()](Poco::Net::HTTPServerRequest& request) {
        return updates->UpdateFor(request);
    });

    SignallingOptions signalling;
    signalling.keysFile = m_options.keysFile;
    signalling.port = m_options.signallingPort;
    signalling.clientDeadMs = m_options.clientDeadMs;
    signalling.loginTimeoutMs = m_options.loginTimeoutMs;
    signalling.writeQueueBytes = m_options.writeQueueBytes;
    signalling.writeQueueGraceMs = m_options.writeQueueGraceMs;
    signalling.limits = m_options.limits;
    signalling.maxConnections = m_options.maxConnections;
    // With /data as the folder the log is /data/event_logs.jsonl. Without a folder the path stays
    // empty, since a bare /event_logs.jsonl would point at the file system root.
    signalling.eventLogFile =
        m_options.dataDir.empty() ? std::string() : m_options.dataDir + "/event_logs.jsonl";
    // Parsed after the single options are copied, so a figure it writes replaces the one set
    // above. An empty text leaves those options as they are.
    if (!m_options.heartbeat.empty() && !ParseHeartbeatFigures(m_options.heartbeat, &signalling, error)) {
        return false;
    }
    m_signalling = std::make_unique<SignallingServer>(m_seed, signalling);
    m_signalling->SetMemberCheck(
        [login = m_login.get()](const std::string& token) { return login->AccountByChatToken(token); });
    m_signalling->Register(m_router);
    // The room services build on each other: ClassRooms takes the signalling server, ClassExtras
    // and SubClassRooms take both, and the star routes take ClassExtras. Moving one up would
    // dereference an empty pointer.
    m_rooms = std::make_unique<ClassRooms>(*m_signalling);
    m_rooms->Register(m_router);
    m_classExtras = std::make_unique<ClassExtras>(*m_signalling, *m_rooms);
    m_classExtras->Register(m_router);
    m_stars = std::make_unique<StarRoutes>(
        m_seed, m_options.dataDir,
        [login = m_login.get()](const std::string& token) { return login->AccountByChatToken(token); },
        *m_classExtras);
    m_stars->Register(m_router);
    m_characters = std::make_unique<CharacterRoutes>(m_seed, m_options.dataDir);
    if (!m_characters->Init(error)) {
        return false;
    }
    m_characters->Register(m_router);
    // Adds no HTTP routes here; its commands join the signalling server in its Start, further
    // down.
    m_subClasses = std::make_unique<SubClassRooms>(*m_signalling, *m_rooms);
    m_detection = std::make_unique<DetectionService>(m_seed);
    m_detection->Register(m_router);
    m_media = std::make_unique<MediaRelay>(m_seed, *m_detection);
    m_media->Register(m_router);
    // One lookup shared by the media relay and the rtsig server, so both accept the same tokens.
    const auto memberOf = [login = m_login.get()](const std::string& token) {
        return login->AccountByChatToken(token);
    };
    m_media->SetCredentialCheck(memberOf);
    // Starts before the HTTP sockets are opened, so a media port that cannot be used ends the
    // start early. The port is read back afterwards for ReadyLine.
    if (!m_media->Start(m_options.mediaPort, error)) {
        return false;
    }
    m_mediaPort = m_media->Port();
    // Shares the DetectionService with the media relay, so m_detection has to be built before
    // both.
    m_rtsig = std::make_unique<RtsigServer>(m_seed, *m_detection);
    m_rtsig->Register(m_router);
    m_rtsig->SetCredentialCheck(memberOf);
    if (!m_rtsig->Start(m_options.rtsigPort, m_options.rtsigMediaPort, error)) {
        return false;
    }
    m_rtsigPort = m_rtsig->Port();
    // Passes impairments set on the media relay on to the rtsig server. It can be connected only
    // here, because the relay is built first and the lambda needs the finished RtsigServer.
    m_media->SetImpairmentListener(
        [rtsig = m_rtsig.get()](const std::string& session, int kind, int lossPercent, int delayMs) {
            rtsig->SetImpairment(session, kind, lossPercent, delayMs);
        });
    m_rtsigMediaPort = m_rtsig->MediaPort();

    // Poco reports a bad key, certificate or socket by throwing; the catch turns that into the
    // false and *error that callers of Start expect.
    try {
        // Held by the base type so that the TLS and the plain socket share the listening and
        // server code below.
        std::unique_ptr<Poco::Net::ServerSocket> socket;
        if (m_options.UseTls()) {
            static SslLibrary ssl;
            // In a server context VERIFY_NONE means that clients are not asked for a certificate.
            Poco::Net::Context::Ptr context =
                new Poco::Net::Context(Poco::Net::Context::TLS_SERVER_USE, m_options.tlsKey,
                                       m_options.tlsCert, "", Poco::Net::Context::VERIFY_NONE);
            socket = std::make_unique<Poco::Net::SecureServerSocket>(context);
        } else {
            socket = std::make_unique<Poco::Net::ServerSocket>();
        }
        // The port in use comes back in m_httpPort, and the addresses built below depend on it.
        if (!ListenOwnPort(*socket, m_options.httpPort, 64, "cannot serve HTTP", &m_httpPort, error)) {
            return false;
        }
        // Every connection holds a worker while it sends its request or idles
        // between requests: bounded times, so slow peers let go of them, and
        // a pool of our own (the default one is small and shared).
        const Poco::Timespan timeout(static_cast<Poco::Timespan::TimeDiff>(m_options.httpTimeoutMs) * 1000);
        Poco::Net::HTTPServerParams::Ptr params = new Poco::Net::HTTPServerParams;
        params->setMaxThreads(static_cast<int>(m_options.httpThreads));
        // Up to four connections may wait for each worker: 16 threads allow 64 in the queue.
        params->setMaxQueued(static_cast<int>(m_options.httpThreads) * 4);
        params->setTimeout(timeout);
        params->setKeepAlive(true);
        params->setKeepAliveTimeout(timeout);
        // The thread limit is given twice, here for the pool and above in the parameters; keep the
        // two equal, or the smaller one decides.
        m_server = std::make_unique<HttpServing>(m_router, *socket, params, 2,
                                                 static_cast<int>(m_options.httpThreads));
    } catch (const Poco::Exception& e) {
        *error = "cannot serve HTTP: " + e.displayText();
        return false;
    }
    // A negative port turns this server off and leaves m_plainServer null, which the start, stop
    // and ready-line code below test for.
    if (m_options.plainHttpPort >= 0) {
        try {
            Poco::Net::ServerSocket plain;
            if (!ListenOwnPort(plain, static_cast<uint16_t>(m_options.plainHttpPort), 64,
                               "cannot serve plain HTTP", &m_plainHttpPort, error)) {
                return false;
            }
            Poco::Net::HTTPServerParams::Ptr params = new Poco::Net::HTTPServerParams;
            // Fixed sizes, not httpThreads: 8 workers match the pool's upper limit of 8 below, and
            // 32 waiting keeps the ratio of four to one.
            params->setMaxThreads(8);
            params->setMaxQueued(32);
            params->setTimeout(
                Poco::Timespan(static_cast<Poco::Timespan::TimeDiff>(m_options.httpTimeoutMs) * 1000));
            m_plainServer = std::make_unique<HttpServing>(m_plainRouter, plain, params, 1, 8);
        } catch (const Poco::Exception& e) {
            *error = "cannot serve plain HTTP: " + e.displayText();
            return false;
        }
    }
    // Works like the plain server, with a negative port as off, but with its own router and a pool
    // of at most 4 threads.
    if (m_options.liveHookPort >= 0) {
        try {
            Poco::Net::ServerSocket hook;
            if (!ListenOwnPort(hook, static_cast<uint16_t>(m_options.liveHookPort), 16,
                               "cannot serve the live hook", &m_liveHookPort, error)) {
                return false;
            }
            Poco::Net::HTTPServerParams::Ptr params = new Poco::Net::HTTPServerParams;
            params->setMaxThreads(4);
            params->setMaxQueued(16);
            params->setTimeout(
                Poco::Timespan(static_cast<Poco::Timespan::TimeDiff>(m_options.httpTimeoutMs) * 1000));
            m_liveHookServer = std::make_unique<HttpServing>(m_liveHookRouter, hook, params, 1, 4);
        } catch (const Poco::Exception& e) {
            *error = "cannot serve the live hook: " + e.displayText();
            return false;
        }
    }
    // From here on the real HTTP port is known. These calls must come after the sockets listen and
    // before the HTTP servers start, or a request could meet a service that does not yet know its
    // own address.
    m_storage->SetEndpoint("127.0.0.1:" + std::to_string(m_httpPort));
    m_magic->Prepare((m_options.UseTls() ? "https://127.0.0.1:" : "http://127.0.0.1:") +
                     std::to_string(m_httpPort));
    m_emoji->Prepare((m_options.UseTls() ? "https://127.0.0.1:" : "http://127.0.0.1:") +
                     std::to_string(m_httpPort));
    m_courseware->Prepare((m_options.UseTls() ? "https://127.0.0.1:" : "http://127.0.0.1:") +
                          std::to_string(m_httpPort));
    m_decorations->Prepare((m_options.UseTls() ? "https://127.0.0.1:" : "http://127.0.0.1:") +
                           std::to_string(m_httpPort));
    // Handed over before Start, so the signalling server knows the HTTP port from its first
    // connection on.
    m_signalling->SetHttpPort(m_httpPort);
    if (!m_signalling->Start(error)) {
        return false;
    }
    m_signallingPort = m_signalling->Port();
    // The large-class rooms start first, and the sub-class groups only if that worked, since a
    // sender in a group must already be in the large class. Both come after the signalling server
    // has started.
    if (!m_rooms->Start(m_options.dataDir, error) || !m_subClasses->Start(m_options.dataDir, error)) {
        return false;
    }
    m_classExtras->Start();
    AddFileUploads(*m_signalling, m_options.dataDir);
    // The HTTP servers come last, so a request finds its services built and prepared and the
    // signalling side running.
    m_server->Start();
    if (m_plainServer) {
        m_plainServer->Start();
        Log("Backend", "plain HTTP on 127.0.0.1:" + std::to_string(m_plainHttpPort));
    }
    if (m_liveHookServer) {
        m_liveHookServer->Start();
        Log("Backend", "live hook on 127.0.0.1:" + std::to_string(m_liveHookPort));
    }
    Log("Backend", "HTTP on 127.0.0.1:" + std::to_string(m_httpPort) + (m_options.UseTls() ? " (TLS)" : ""));
    return true;
}

// Stops the parts but does not destroy them, so the raw pointers held by the lambdas stay valid
// for work still finishing. Each pointer is tested because Start may have returned before building
// it.
void Backend::Stop()
{
    // The rooms work through the signalling server by reference, so they are stopped while it
    // still runs.
    if (m_rooms) {
        m_rooms->Stop();
    }
    if (m_signalling) {
        m_signalling->Stop();
    }
    // The main server is null when Start failed early, the other two also when their port is
    // turned off.
    for (auto* serving : {m_server.get(), m_plainServer.get(), m_liveHookServer.get()}) {
        if (serving) {
            serving->Stop();
        }
    }
    if (m_media) {
        m_media->Stop();
    }
    if (m_rtsig) {
        m_rtsig->Stop();
    }
}

// Gives the ports as one line of JSON, meaningful once Start has returned true. The optional
// servers are left out when off, not given as 0: with only plain HTTP on, the line ends in
// "plainHttp": 8081} and has no liveHook key.
std::string Backend::ReadyLine() const
{
    return "{\"signalling\": " + std::to_string(m_signallingPort) +
           ", \"http\": " + std::to_string(m_httpPort) + ", \"media\": " + std::to_string(m_mediaPort) +
           ", \"rtsig\": " + std::to_string(m_rtsigPort) +
           ", \"rtsigMedia\": " + std::to_string(m_rtsigMediaPort) +
           (m_plainServer ? ", \"plainHttp\": " + std::to_string(m_plainHttpPort) : std::string()) +
           (m_liveHookServer ? ", \"liveHook\": " + std::to_string(m_liveHookPort) : std::string()) + "}";
}

} // namespace backend
