/*
 * Declares the object that owns the whole server: the options, the seed, one object for each
 * endpoint area, the signalling, media and rtsig servers, and the HTTP servers with their routers.
 * RunBackend builds it, calls Start once, prints ReadyLine, waits for a signal and then calls
 * Stop. The order of the members matters: C++ destroys them in reverse, so a member may lean on
 * those declared above it until its own end.
 */
#pragma once

#include "AssistantActionRoutes.h"
#include "BackendOptions.h"
#include "BandwidthTestRoutes.h"
#include "BookRoutes.h"
#include "CdnTestRoutes.h"
#include "CharacterRoutes.h"
#include "ChatService.h"
#include "ClassInfoService.h"
#include "ClassToolsService.h"
#include "ClassroomService.h"
#include "CoursewareService.h"
#include "CritReportRoutes.h"
#include "DecorationRoutes.h"
#include "DeviceCheckRoutes.h"
#include "DeviceConfigService.h"
#include "DeviceReportRoutes.h"
#include "EmojiService.h"
#include "FeatureSwitchRoutes.h"
#include "H5CourseService.h"
#include "LessonService.h"
#include "LiveHookRoutes.h"
#include "LoginService.h"
#include "MagicExpressionService.h"
#include "ObjectStorage.h"
#include "OneToOneRoutes.h"
#include "QzpVideoRoutes.h"
#include "ReportSinks.h"
#include "RoomReportRoutes.h"
#include "Router.h"
#include "SeedData.h"
#include "SetupRoutes.h"
#include "StarRoutes.h"
#include "StrunaPush.h"
#include "StudentCentreRoutes.h"
#include "StudentDetailRoutes.h"
#include "StudentSongRoutes.h"
#include "SubstituteRoutes.h"
#include "TeacherTimetableRoutes.h"
#include "TeachingAssistRoutes.h"
#include "UpdateService.h"

#include <memory>
#include <string>

namespace backend {

// Declared here and not included, which keeps their headers out of every file that includes this
// one. A unique_ptr to such a type can be a member, but the code that destroys it needs the full
// type.
class ClassExtras;
class ClassRooms;
class DetectionService;
class HttpServing;
class MediaRelay;
class RtsigServer;
class SignallingServer;
class SubClassRooms;

// The stand-in's server side: loads the seed, binds 127.0.0.1 and serves
// the route table. Endpoint areas add their routes in Start, before the
// server runs.
class Backend
{
public:
    explicit Backend(BackendOptions options);
    // Defined out of line, because deleting the forward-declared servers needs their full types.
    // It also runs after a failed Start, when RunBackend returns without calling Stop, so it meets
    // an object that was built only part way.
    ~Backend();
    // Declaring the copy operations also removes the moves, so the address of a member such as
    // m_router stays the same for the object's whole life.
    Backend(const Backend&) = delete;
    Backend& operator=(const Backend&) = delete;

    // False with *error when the seed, the key table, the certificate or a
    // port cannot be used.
    bool Start(std::string* error);
    void Stop();

    // 0 at first; the real number matters most when the option was 0 and the port was picked at
    // run time.
    uint16_t HttpPort() const { return m_httpPort; }
    // 0 until the signalling server exists.
    uint16_t SignallingPort() const { return m_signallingPort; }
    // Null until Start made it.
    const SignallingServer* Signalling() const { return m_signalling.get(); }
    uint16_t MediaPort() const { return m_mediaPort; }
    uint16_t RtsigPort() const { return m_rtsigPort; }
    uint16_t RtsigMediaPort() const { return m_rtsigMediaPort; }
    // {"signalling": N, "http": N, "media": N, "rtsig": N, "rtsigMedia": N}
    std::string ReadyLine() const;

    // A reference into this object, valid only as long as the Backend lives.
    const SeedData& Seed() const { return m_seed; }
    Router& Routes() { return m_router; }

private:
    BackendOptions m_options;
    SeedData m_seed;
    // Outlives the endpoint objects below, while its handlers may hold bare pointers to them, as
    // the lambdas of BandwidthTestRoutes::Register do. No request may be dispatched once those
    // objects start to go.
    Router m_router;
    std::unique_ptr<ObjectStorage> m_storage;
    std::unique_ptr<ReportSinks> m_reportSinks;
    std::unique_ptr<CoursewareService> m_courseware;
    std::unique_ptr<H5CourseService> m_h5Course;
    std::unique_ptr<StrunaPush> m_strunaPush;
    std::unique_ptr<LessonService> m_lessons;
    std::unique_ptr<LoginService> m_login;
    std::unique_ptr<ClassInfoService> m_classInfo;
    std::unique_ptr<ClassroomService> m_classroom;
    std::unique_ptr<StudentDetailRoutes> m_studentDetails;
    std::unique_ptr<StudentCentreRoutes> m_studentCentre;
    std::unique_ptr<OneToOneRoutes> m_oneToOne;
    std::unique_ptr<QzpVideoRoutes> m_qzpVideos;
    std::unique_ptr<BookRoutes> m_books;
    std::unique_ptr<SubstituteRoutes> m_substitutes;
    std::unique_ptr<RoomReportRoutes> m_roomReports;
    std::unique_ptr<ClassToolsService> m_classTools;
    std::unique_ptr<CritReportRoutes> m_critReports;
    std::unique_ptr<DeviceReportRoutes> m_deviceReports;
    std::unique_ptr<TeachingAssistRoutes> m_teachingAssist;
    std::unique_ptr<AssistantActionRoutes> m_assistantActions;
    std::unique_ptr<UpdateService> m_updates;
    std::unique_ptr<DeviceConfigService> m_deviceConfig;
    std::unique_ptr<CdnTestRoutes> m_cdnTest;
    std::unique_ptr<DeviceCheckRoutes> m_deviceCheck;
    std::unique_ptr<BandwidthTestRoutes> m_bandwidthTests;
    std::unique_ptr<ChatService> m_chat;
    std::unique_ptr<DecorationRoutes> m_decorations;
    std::unique_ptr<MagicExpressionService> m_magic;
    std::unique_ptr<EmojiService> m_emoji;
    std::unique_ptr<FeatureSwitchRoutes> m_featureSwitches;
    std::unique_ptr<TeacherTimetableRoutes> m_teacherTimetable;
    std::unique_ptr<StudentSongRoutes> m_studentSongs;
    std::unique_ptr<SignallingServer> m_signalling;
    std::unique_ptr<ClassRooms> m_rooms;
    std::unique_ptr<ClassExtras> m_classExtras;
    std::unique_ptr<StarRoutes> m_stars;
    std::unique_ptr<CharacterRoutes> m_characters;
    std::unique_ptr<SubClassRooms> m_subClasses;
    std::unique_ptr<DetectionService> m_detection; // before the roads that use it
    std::unique_ptr<MediaRelay> m_media;
    std::unique_ptr<RtsigServer> m_rtsig;
    // Stands below the endpoint objects it serves, so it is destroyed before them. Moving it above
    // them would leave it alive while its handlers' targets are gone.
    std::unique_ptr<HttpServing> m_server;
    std::unique_ptr<SetupRoutes> m_setupRoutes;
    Router m_plainRouter; // the setup programs' routes in plain HTTP
    std::unique_ptr<HttpServing> m_plainServer;
    // Unsigned, so unlike the option of the same purpose it cannot hold -1 for "none"; it has no
    // getter.
    uint16_t m_plainHttpPort = 0;
    std::unique_ptr<LiveHookRoutes> m_liveHook;
    Router m_liveHookRouter; // nginx-rtmp's publish check (--live-hook-port)
    std::unique_ptr<HttpServing> m_liveHookServer;
    uint16_t m_liveHookPort = 0;
    uint16_t m_httpPort = 0;
    uint16_t m_signallingPort = 0;
    uint16_t m_mediaPort = 0;
    uint16_t m_rtsigPort = 0;
    uint16_t m_rtsigMediaPort = 0;
};

} // namespace backend
