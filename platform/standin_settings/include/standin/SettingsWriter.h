#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QtGlobal>

// Points a client profile at a back-end stand-in on loopback: the one
// writer of these settings, used by scripts/demo (through the program
// tavlo-standin-settings) and by the tests, so both run the product set up
// the same way. It writes into the folders of the calling process (HOME,
// XDG_* and TAVLO_COMMON_DATA_DIR, as AppPaths reads them):
//   - the common config.ini: every row of the host table (generated from
//     the table), the LBS ports, the CA bundle, the package key, the
//     language; without a CA file the test-mode file's PlainHttp instead;
//   - the media engine's media_engine.json: the relay address, and two
//     synthetic cameras, microphones and speakers where it lists none
//     (other keys kept); with the signalling stand-in's port, its LBS (the
//     engine signs in with the member's own sign-in token, no password of
//     the profile's), and the road when one is named;
//   - the report program's report.ini (0600, atomic): the stand-in's sinks
//     and the keys of its seed;
//   - with the stand-in's plain HTTP port, the setup programs' hosts in the
//     common config.ini ([Setup] StatusHost, and with a CA the statistics
//     and error endpoints and the CA bundle; the keys stay the build's);
//   - with a data folder, the profile's notice salt (made when it has
//     none) added to the stand-in's assistant_sign_salt (0600);
//   - with a CA and a data folder, the one-to-N room's character service
//     (the stand-in over HTTPS, the key and token of its
//     character_service.json) in the common config.ini.
//
// Threads: any one thread at a time (it writes files).
namespace standin {

// The stand-in's ready line: {"signalling": N, "http": N, "media": N}.
struct Ports
{
    quint16 signalling = 0;
    quint16 http = 0;
    quint16 media = 0;     // 0: no relay, the engine settings are left alone
    quint16 plainHttp = 0; // the setup programs' plain port; 0: none, setup settings left alone
    quint16 rtsig = 0;     // the real-time signalling stand-in; 0: none
};

// False (error filled) when the line is not that object or a port is
// missing or out of range.
bool ParseReadyLine(const QByteArray& line, Ports* out, QString* error);

struct Settings
{
    Ports ports;
    // The stand-in's data folder (its seed.json and package key); "": no
    // report settings and no package key.
    QString dataDir;
    // The CA that signed the stand-in's certificate: HTTPS trusting it.
    // "": plain HTTP to loopback through the test-mode file.
    QString caFile;
    QString language = QStringLiteral("En");
    // A test's control socket for the client ("TestMode/ControlSocket");
    // "": none.
    QString controlSocket;
    // A room library of the test build that the client opens for style
    // group 0 in place of the one-to-one room ("TestMode/RoomLibraryGroup0",
    // a library name in the program's library folder); "": the product's.
    QString roomLibraryGroup0;
    // Further test-mode values ("TestMode/<key>"), for a tester's switches
    // such as the intellisense hints.
    QList<QPair<QString, QString>> testMode;
    // The stand-in engine's camera size ("WxH", media_engine.json's
    // "cameraSize"); "": the engine's default.
    QString cameraSize;
    // The road of the engine's class sessions ("road": "relay" or
    // "strell"); "": left alone (the engine's default).
    QString engineRoad;
    // A picture file the engine's camera shows ("cameraPicture"); "": its pattern.
    QString cameraPicture;
    // Raw I420 pictures of the camera's size the camera shows in turn
    // ("cameraFrames"); "": none.
    QString cameraFrames;
    // The synthetic microphone speaks in bursts (300 ms on, 200 ms off), as
    // a voice comes and goes, instead of one steady tone.
    bool microphoneBursts = false;
    // The beauty processor's switch ("/BeautyConfig/type" of the settings
    // file; 0 off, 2 the program in QZEffect/); "": left alone.
    QString beautyType;
    // The beauty processor's smoothing in percent ("/BeautyConfig/smooth",
    // 0 to 100); "": left alone.
    QString beautySmooth;
    // The notice window the relay service starts ("/Assistant/PanelPath" of
    // the common config.ini; an absolute path); "": left alone.
    QString assistantPanel;
    // The student client ("/CLIENT/StudyCenter" 1) or the teacher client (0).
    bool studyCenter = false;
    // The classic device check at sign-in without asking
    // ("/DEVICE_SETTING/ClassicCheckAtSignIn" of the common config.ini): "1"
    // one guided detection, "2" its main page; "": left alone (the bar
    // that recommends one).
    QString classicDeviceCheck;
    // Role style 1's device button opens the device setting dialog (with
    // its performance page) instead of the device check wizard
    // ("/DEVICE_SETTING/TeacherDialog" 1); false: left alone.
    bool teacherDeviceDialog = false;
};

// False (error filled) when a file could not be written or the seed could
// not be read; what was written before stays.
bool Write(const Settings& settings, QString* error);

using Environment = QList<QPair<QString, QString>>;

// A client profile folder of its own: HOME, the XDG folders (the runtime
// one 0700) and the machine-wide product folder, all under homeDir and made
// when missing. False (error filled) when a folder could not be made.
bool PrepareProfile(const QString& homeDir, Environment* out, QString* error);

} // namespace standin
