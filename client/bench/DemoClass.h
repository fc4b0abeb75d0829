#pragma once

// What the class benchmarks share: the demo's one-to-one class with two
// real clients (set up as scripts/demo --class sets it up), and the
// processes that belong to a client.
#include "harness/TwoClients.h"
#include "testsupport/BackendProcess.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <map>
#include <vector>

namespace democlass {

constexpr quint64 kLesson = 900001;
constexpr quint64 kTeacher = 10001;
constexpr quint64 kStudent = 20001;

struct Setup
{
    QString dataDir;
    QString caFile;
    QString face;
    QString book;
    // Raw I420 pictures the cameras show in turn in place of the face
    // alone, when a bench made them; "": the face.
    QString frames;
    // The stand-in's catalogue offers its automatic decoration, which the
    // room puts on every member's own camera as it opens; false: the
    // catalogue offers its stickers alone, so no member's picture wears
    // one unless someone places it.
    bool automaticDecoration = true;
};

// A class bench's main: the application, a data folder of its own
// (s.dataDir), the demo's lesson seeded there and the stand-in started
// (Prepare); then rounds' exit code, or 2 when a step failed.
int RunBench(int& argc, char** argv, Setup& s,
             const std::function<int(const testsupport::BackendProcess&)>& rounds);

// Seeds the demo's lesson (young learners' trial class on its first book)
// under s.dataDir, starts the stand-in over TLS (its catalogue without the
// automatic decoration unless s.automaticDecoration) and draws the cameras'
// test face; false, with the reason on stderr, when a step fails.
bool Prepare(testsupport::BackendProcess& backend, Setup& s);

// Both members in the class, under folder: each room shown, each board on
// its book, the other member's video coming. windowSize gets the teacher's
// room window's size when it is known. False, with the reason on stderr.
bool Enter(const testsupport::BackendProcess& backend, const Setup& s, const QString& folder,
           roomharness::RoomClient& teacher, roomharness::RoomClient& student, QString* windowSize);

// The seed one-to-four class (teacher1, student1, student2, student3), a
// client each, under folder: each room shown, each client showing the
// video of the three others. tiles gets each client's three tiles of the
// others, by name with their size. False, with the reason on stderr.
constexpr quint64 kFourLesson = 900015;
struct Tile
{
    QString name;
    int width = 0;
    int height = 0;
};
bool EnterFour(const testsupport::BackendProcess& backend, const Setup& s, const QString& folder,
               const std::vector<roomharness::RoomClient*>& clients, std::vector<std::vector<Tile>>* tiles);
// The client's tile of that name with its size (0 x 0 when it is not
// shown).
Tile TileOf(roomharness::RoomClient& client, const QString& name);
// Each client's own tile in the one-to-four class, in EnterFour's order.
QString OwnTileInFour(size_t client);

// Every process now running: its parent and the HOME it runs with.
struct Processes
{
    std::map<qint64, qint64> parents;
    std::map<qint64, QByteArray> homes;
};
Processes Running();

// The process, what it started, and what runs with its HOME: a program it
// started detached (the report program) has left its tree but not its
// profile. The root first.
std::vector<qint64> BelongingTo(qint64 root, const QString& home, const Processes& running);
// The same of a client: its process and what runs with its profile.
std::vector<qint64> BelongingTo(const roomharness::RoomClient& client, const Processes& running);

QString NameOf(qint64 pid);

// Whether the client's logs tell of a decoration handed to its camera's
// picture.
bool ShowedDecoration(const roomharness::RoomClient& client);

// Runs the event loop for ms (the clients' own time to settle; nothing
// waits on them).
void Settle(int ms);

} // namespace democlass
