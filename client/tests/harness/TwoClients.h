#pragma once

#include "testsupport/BackendProcess.h"
#include "testsupport/ProgramLog.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// The two-client harness of the room tests: real QZClient processes against
// a running tavlo-backend, each in a profile of its own (HOME and XDG
// folders) set up the way scripts/demo sets one up: the settings written by
// tavlo-standin-settings, a saved sign-in written by tavlo-saved-signin (the
// client's own token-file code), and the test-mode control socket in the
// profile's runtime folder. A client started with a launch payload signs in
// by itself and enters that class. Once a client has ended (Quit or the
// destructor), the test fails when its stall watch logged the GUI thread
// held longer than testsupport::StallLimitMs(), and lists those stalls.
//
// Threads: the test's thread (the control socket waits on it).
namespace roomharness {

// Base64 of the launch payload that enters class classId as uid with role.
QString EnterClassPayload(quint64 classId, quint64 uid, int role, int style = 0);
// The client's arguments that hand it that class: the shell-open address
// of the payload.
QStringList EnterClassArguments(quint64 classId, quint64 uid, int role, int style = 0);

// A test's folder for the stand-in's data and the clients' profiles,
// removed afterwards unless TAVLO_TEST_KEEP is set (to read the logs).
class TestFolder
{
public:
    TestFolder();
    bool IsValid() const { return m_dir.isValid(); }
    QString Path() const { return m_dir.path(); }
    QString FilePath(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

// How long a page's reading may take by default: the page's renderer runs
// it after the work queued before it, seconds on a loaded machine (a
// reading given up reads as an empty page).
constexpr int kPageReadingMs = 5000;

// A client's test-mode control socket: one JSON request a line, one answer
// a line.
class ControlSocket
{
public:
    ControlSocket() = default;
    explicit ControlSocket(QString path) : m_path(std::move(path)) {}
    void SetPath(const QString& path) { m_path = path; }
    // An empty object when no answer came in time.
    QJsonObject Ask(const QJsonObject& request);
    // What script evaluates to in the named browser widget's page; null
    // when no answer came within timeoutMs (or no page loaded).
    QJsonValue PageValue(const QString& name, const QString& script, int timeoutMs = kPageReadingMs);
    void Abort() { m_socket.abort(); }

private:
    QString m_path;
    QLocalSocket m_socket;
};

// A number the control socket read: a JSON number, or decimal text for a
// 64-bit one a double cannot hold.
quint64 NumberOf(const QJsonValue& value);

// The log files named like pattern anywhere under profileDir (its XDG
// folders are hidden ones), together.
QString ProfileLogs(const QString& profileDir, const QString& pattern);
// The main logs of the client whose profile is under profileDir, together.
QString ClientLogs(const QString& profileDir);
// What each thread of a process held in its end does: name, state and
// kernel wait, and every thread's stack when a debugger can look; and what
// the display's X server does.
QString HeldThreads(qint64 pid);

// The lines of a client's logs that name a picture that did not load (the
// client's own line for its pictures, Qt Quick's for the sign-in page's).
QStringList PictureFailures(const QString& logs);

class RoomClient;

// A member of a class handed to one client: the profile's folder name
// under the test's folder, the seeded account, and the uid and role it
// enters with.
struct Seat
{
    RoomClient* client;
    QString profile;
    QString account;
    quint64 uid;
    int role;
};
// Each seat's client enters class classId in turn; then each one's window
// named room shows within enterMs. A fatal failure at the first step that
// does not come, with the client's error or the end of its logs.
void EnterClassAll(const testsupport::BackendProcess& backend, const QString& folder, quint64 classId,
                   int style, const std::vector<Seat>& seats, const QString& room, int enterMs);

// How often a line ending in text reached the client's room window from
// another member ("otherChatLines" of the window named room).
int ChatLinesSeen(RoomClient& client, const QString& room, const QString& text);
// Opens the chat window with that button of the control bar and sends a
// line.
void SendChat(RoomClient& client, const QString& button, const QString& line, int stepMs = 20000);
// A tile's member uid without its role byte.
quint64 MemberOf(RoomClient& client, const QString& tile);
// How many frames a tile has painted.
quint64 FramesOf(RoomClient& client, const QString& tile);
// The lessons the teacher's timetable page lists; -1 before the page is up.
int TimetableLessons(RoomClient& teacher);
// The tile paints on and on (not one picture): a first frame, then more.
bool FramesKeepComing(RoomClient& client, const QString& tile, int timeoutMs = 20000, quint64 more = 10);
// The rectangle of a "find" reply on the screen: where the X server has
// the widget's window, which can differ from the client's own idea of it
// under load (ScreenRectOf in Desktop.h).
QRect RectOf(const QJsonObject& found);
// The rectangle of a "find" reply as the client has it.
QRect ClientRectOf(const QJsonObject& found);
// RectOf's work: the client's rectangle moved to its window's place on
// the X server, where there is one; else the client's own.
QRect ScreenRectOf(const QJsonObject& found);
// A room's board ("widget_whiteboard") as its page's script sees it:
// ready, page, count, strokes kept, where the class's pointer was last
// shown (null: never), inked pixels on the drawing layer, the drawing
// layer's place ("ink") and the next-page button's middle ("next"), page
// pixels; empty while it has none.
QJsonObject BoardState(RoomClient& client);
// Waits until the board's state passes check; the last state seen in *last.
bool BoardReaches(RoomClient& client, const std::function<bool(const QJsonObject&)>& check, QJsonObject* last,
                  int timeoutMs = 20000);
// The stand-in lists uid among those in the class classKey.
bool InClass(const testsupport::BackendProcess& backend, quint64 classKey, quint64 uid);
// Starts the stand-in over TLS as the demo runs it: a test certificate
// authority under dataDir/tls, the stand-in's data in dataDir/backend, the
// seed keys. *caFile is the authority the clients trust (SetCaFile).
bool StartBackendOverTls(testsupport::BackendProcess& backend, const QString& dataDir, QString* caFile);

class RoomClient
{
public:
    RoomClient() = default;
    ~RoomClient();
    RoomClient(const RoomClient&) = delete;
    RoomClient& operator=(const RoomClient&) = delete;

    // Makes the profile under profileDir for the running stand-in, saves
    // the account's sign-in there and starts QZClient with the arguments
    // (a launch payload, say). False (Error()) at the first step that fails.
    // An empty account saves no sign-in: a new user's first start.
    bool Start(const testsupport::BackendProcess& backend, const QString& profileDir, const QString& account,
               const QString& password, const QStringList& arguments);
    // Start with a seeded account (its password read from the seed), handed
    // class classId to enter as uid with role.
    bool EnterClass(const testsupport::BackendProcess& backend, const QString& profileDir,
                    const QString& account, quint64 classId, quint64 uid, int role, int style = 0);
    QString Error() const { return m_error; }
    // Before Start: the room library of the test build the profile's
    // test-mode file names for style group 0 (written by the settings
    // writer); "" keeps the product's.
    void SetRoomLibraryGroup0(const QString& name) { m_roomLibraryGroup0 = name; }
    // Before Start: the profile runs the student client (its timetable);
    // otherwise the teacher client. Either enters a class handed over.
    void SetStudentClient(bool student) { m_studentClient = student; }
    // Before Start, for a stand-in over TLS: its certificate authority,
    // written into the settings and trusted by the profile's browser engine
    // (its NSS database).
    void SetCaFile(const QString& path) { m_caFile = path; }
    // Before Start: a further value of the profile's test-mode file
    // ("TestMode/<key>"). "NoRoomDeviceDetect" is 1 unless set here.
    void AddTestModeValue(const QString& key, const QString& value)
    {
        m_testMode << key + QLatin1Char('=') + value;
    }

    // Before Start: a variable of the client's environment (a sound server
    // of its own, say).
    void AddEnvironment(const QString& key, const QString& value) { m_extraEnv.insert(key, value); }

    // Before Start: further options of the settings writer (the stand-in
    // engine's camera size and picture, say).
    void AddWriterOptions(const QStringList& options) { m_writerOptions << options; }
    // Before Start: run once the profile is made, just before QZClient
    // starts (to damage a file of it, say); Environment() names its folders.
    void SetBeforeLaunch(std::function<void()> hook) { m_beforeLaunch = std::move(hook); }
    // Before Start: the client is started by another program (a shell that
    // mounts a full disk first, say), given these arguments, then the
    // client's path and its own arguments; it must end by exec'ing the
    // client, so the process is the client's.
    void SetLauncher(const QString& program, const QStringList& arguments)
    {
        m_launcher = program;
        m_launcherArguments = arguments;
    }

    // One control-socket request; an empty object when no answer came.
    QJsonObject Ask(const QJsonObject& request);
    QJsonObject Find(const QString& name) { return Ask({{"cmd", "find"}, {"name", name}}); }
    QJsonObject Press(const QString& name) { return Ask({{"cmd", "press"}, {"name", name}}); }
    // The pointer over the widget's centre.
    QJsonObject Hover(const QString& name) { return Ask({{"cmd", "hover"}, {"name", name}}); }
    // Clicked after the reply: for a button that opens a modal box.
    QJsonObject PressQueued(const QString& name)
    {
        return Ask({{"cmd", "press"}, {"name", name}, {"queued", true}});
    }
    QJsonObject Type(const QString& name, const QString& text, bool enter = false)
    {
        return Ask({{"cmd", "type"}, {"name", name}, {"text", text}, {"enter", enter}});
    }
    // The named object's properties ("props" of the reply; empty when it is
    // not there).
    QJsonObject Get(const QString& name, const QStringList& properties);
    // Waits until pred() holds. A client whose process has ended never
    // answers again: the wait ends at once then, false, and Error() names
    // the end (its exit code or signal, and its crash report).
    bool WaitFor(const std::function<bool()>& pred, int timeoutMs);
    // Waits until something named name shows (WaitFor).
    bool WaitShown(const QString& name, int timeoutMs);
    bool WaitGone(const QString& name, int timeoutMs);
    // The client's process has ended (or never started).
    bool Ended() const;
    // What ended the process (its exit code or signal, its crash report),
    // for an error.
    QString EndText() const;
    // ControlSocket::PageValue.
    QJsonValue PageValue(const QString& name, const QString& script, int timeoutMs = kPageReadingMs)
    {
        return m_control.PageValue(name, script, timeoutMs);
    }
    // The text of the named browser widget's page as its script sees it;
    // empty while it has none (or no page loaded).
    QString PageText(const QString& name);

    // SIGTERM (the tray's quit) and the wait; the exit code, -1 when it had
    // to be killed or crashed.
    int Quit(int timeoutMs = 30000);
    // SIGKILL, as a crash or a user's kill would end it, and the wait for
    // its end (the kernel's teardown of a large process: seconds on a
    // loaded machine).
    void Kill();
    // The pid it started as, also once it has ended: its logs and its
    // checker's report are named by it.
    qint64 Pid() const;
    // The profile's main logs, together.
    QString Logs() const;
    QString ProfileDir() const { return m_profileDir; }
    QProcessEnvironment Environment() const { return m_env; }
    // A program of the build's folder run to its end in this client's
    // environment (a second start of QZClient hands its arguments over).
    bool RunHelper(const QString& program, const QStringList& arguments, QByteArray* out);

private:
    void CheckStalls();
    // The lines of the crash report at the end of this process's own log.
    QStringList CrashReport() const;
    // The report a checker wrote of this client's process, for an error.
    QString CheckerReport() const;

    QString m_profileDir;
    bool m_stallsChecked = false;
    QString m_roomLibraryGroup0;
    bool m_studentClient = false;
    QString m_caFile;
    QStringList m_testMode;
    QStringList m_writerOptions;
    std::function<void()> m_beforeLaunch;
    QString m_launcher;
    QStringList m_launcherArguments;
    QProcessEnvironment m_env;
    QProcessEnvironment m_extraEnv;
    std::unique_ptr<QProcess> m_process;
    // Its pid, kept past its end (QProcess forgets it then): its checker's
    // report is named by it.
    qint64 m_pid = 0;
    // Its own log, named by its pid: what this start wrote.
    testsupport::ProgramLog m_ownLog;
    ControlSocket m_control;
    QString m_error;
};

// The opening the room tests share: the test's folder, the stand-in and
// the class's teacher and student, whose clients are not started yet. A
// test brings its own seed or stand-in options to StartBackend, sets its
// clients up (engine road, test-mode values, writer options), then enters
// its class. Members are named as the tests read them.
class RoomTest : public ::testing::Test
{
protected:
    void SetUp() override;
    // A fatal failure with the stand-in's error when it does not start.
    void StartBackend(const testsupport::BackendProcess::Options& options = {});
    // StartBackendOverTls in the test's folder; the teacher and the student
    // trust its authority (ca).
    void StartBackendOverTls();
    // The seed's teacher1 in the profile "teacher", entering as uid.
    Seat TeacherSeat(quint64 uid)
    {
        return {&teacher, QStringLiteral("teacher"), QStringLiteral("teacher1"), uid, 1};
    }
    // A seeded student in the profile "student", entering as uid.
    Seat StudentSeat(quint64 uid, const QString& account = QStringLiteral("student1"))
    {
        return {&student, QStringLiteral("student"), account, uid, 0};
    }
    // The seed's teacher1 and student1 started and signing in, each in its
    // profile ("teacher", "student") on its way to its timetable; a fatal
    // failure with the client's error when one does not start.
    void SignInBoth();
    // EnterClassAll in the test's folder.
    void EnterAll(quint64 classId, int style, const std::vector<Seat>& seats, const QString& room,
                  int enterMs);

    // In this order, so that the clients end before the stand-in and the
    // folder with their profiles goes last.
    const TestFolder data;
    testsupport::BackendProcess backend;
    QString ca;
    RoomClient teacher;
    RoomClient student;
};

} // namespace roomharness
