// Races planted on purpose where the checker's own hand-overs sit: each
// must still be reported. Each runs in a copy of this program, whose
// report (exit 66) the test claims as its own.
#include "testsupport/CheckerReports.h"
#include "testsupport/TestEnv.h"

#include <QCoreApplication>
#include <QMetaType>
#include <QObject>
#include <QStringList>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

const char kPlanted[] = "TAVLO_TEST_PLANTED_RACE";

// A value of ours that a queued signal carries: Qt copies it in the emit
// with this copy constructor.
struct Reading
{
    Reading() = default;
    Reading(const Reading& other) : value(other.value) {}
    Reading& operator=(const Reading& other) = default;
    int value = 0;
};

// Written by a destructor of ours, which Qt runs on a queued signal's copy
// of the value after its delivery.
int g_ticketsEnded = 0;

struct Ticket
{
    Ticket() = default;
    Ticket(const Ticket&) = default;
    Ticket& operator=(const Ticket&) = default;
    __attribute__((noinline)) ~Ticket() { ++g_ticketsEnded; }
    int number = 0;
};

} // namespace

Q_DECLARE_METATYPE(Reading)
Q_DECLARE_METATYPE(Ticket)

namespace {

class Meter : public QObject
{
    Q_OBJECT
signals:
    void Read(const Reading& reading);
    void Ready();
    void Other();
    void Issued(const Ticket& ticket);
};

bool Planted(const char* name)
{
    return testsupport::Planted(kPlanted, name);
}

// The planted cases, run only in the copy.
TEST(PlantedRace, QueuedArgument)
{
    if (!Planted("queued_argument")) {
        GTEST_SKIP() << "run in a copy of the program by PlantedRaces";
    }
    qRegisterMetaType<Reading>();
    Meter meter;
    QObject receiver;
    int got = 0;
    QObject::connect(
        &meter, &Meter::Read, &receiver, [&](const Reading& reading) { got = reading.value; },
        Qt::QueuedConnection);
    Reading shared;
    // Written with no lock while the emits below copy it.
    std::thread writer([&] { shared.value = 1; });
    for (int i = 0; i < 100; ++i) {
        emit meter.Read(shared);
    }
    writer.join();
    QCoreApplication::processEvents();
    FAIL() << "the race went unreported (last value " << got << ")";
}

TEST(PlantedRace, StringCopy)
{
    if (!Planted("string_copy")) {
        GTEST_SKIP() << "run in a copy of the program by PlantedRaces";
    }
    QString shared = QString::number(1).repeated(40);
    const QString texts[] = {QString::number(2).repeated(40), QString::number(3).repeated(40)};
    // Copy-assigned with no lock while this thread copies it.
    std::thread assigner([&] {
        for (int i = 0; i < 100; ++i) {
            shared = texts[i % 2];
        }
    });
    int length = 0;
    for (int i = 0; i < 100; ++i) {
        const QString copy = shared;
        length += copy.size();
    }
    assigner.join();
    FAIL() << "the race went unreported (" << length << " characters copied)";
}

TEST(PlantedRace, LateRelease)
{
    if (!Planted("late_release")) {
        GTEST_SKIP() << "run in a copy of the program by PlantedRaces";
    }
    QByteArray shared(40, '1');
    const QByteArray other(40, '2');
    int length = 0;
    // The worker copies the array with no lock while this thread assigns it
    // (Qt's out-of-line assignment: its write of the pointer and its count
    // unseen), a relaxed flag between them and no order. The one seen sign
    // of the race: the worker's late release of its copy against Qt's free
    // of the old block.
    std::atomic<bool> released{false};
    std::thread reader([&] {
        {
            const QByteArray copy = shared;
            length = copy.size();
        }
        released.store(true, std::memory_order_relaxed);
    });
    while (!released.load(std::memory_order_relaxed)) {
    }
    shared = other;
    reader.join();
    FAIL() << "the race went unreported (" << length << " bytes copied)";
}

// A worker emits a queued signal, then writes what the slot reads, then
// emits another signal (no receiver): the later emit is no hand-over of
// the first one's.
TEST(PlantedRace, WrittenAfterTheEmit)
{
    if (!Planted("written_after_emit")) {
        GTEST_SKIP() << "run in a copy of the program by PlantedRaces";
    }
    Meter meter;
    QObject receiver;
    Reading shared;
    int got = 0;
    QObject::connect(
        &meter, &Meter::Ready, &receiver, [&] { got = shared.value; }, Qt::QueuedConnection);
    std::atomic<bool> emitted{false};
    std::thread worker([&] {
        emit meter.Ready();
        shared.value = 2;
        emit meter.Other();
        emitted.store(true, std::memory_order_relaxed);
    });
    while (!emitted.load(std::memory_order_relaxed)) {
    }
    QCoreApplication::processEvents();
    worker.join();
    FAIL() << "the race went unreported (read " << got << ")";
}

// A plain member written on a worker, then any emit there; read here after
// any queued delivery, of a signal of another object emitted here.
TEST(PlantedRace, AnyEmitAnyDelivery)
{
    if (!Planted("any_emit_any_delivery")) {
        GTEST_SKIP() << "run in a copy of the program by PlantedRaces";
    }
    Meter there;
    Meter here;
    QObject receiver;
    int plain = 0;
    int got = 0;
    QObject::connect(
        &here, &Meter::Ready, &receiver, [&] { got = plain; }, Qt::QueuedConnection);
    // An emit here first: the checker's own first use of Qt's emit on the
    // worker (its one-time set-up, ordered for every later emit) would
    // otherwise order the two threads.
    emit here.Other();
    std::atomic<bool> emitted{false};
    std::thread worker([&] {
        plain = 3;
        emit there.Other();
        emitted.store(true, std::memory_order_relaxed);
    });
    while (!emitted.load(std::memory_order_relaxed)) {
    }
    emit here.Ready();
    QCoreApplication::processEvents();
    worker.join();
    FAIL() << "the race went unreported (read " << got << ")";
}

// A list of ours grown on a worker (Qt's out-of-line growth moves its
// block) while this thread reads it: one writer, one reader.
TEST(PlantedRace, ListGrownWhileRead)
{
    if (!Planted("list_grown_while_read")) {
        GTEST_SKIP() << "run in a copy of the program by PlantedRaces";
    }
    QStringList shared{QStringLiteral("first")};
    std::atomic<bool> reading{false};
    std::atomic<bool> done{false};
    std::thread grower([&] {
        while (!reading.load(std::memory_order_relaxed)) {
        }
        for (int i = 0; i < 20000; ++i) {
            shared.append(QStringLiteral("more"));
        }
        done.store(true, std::memory_order_relaxed);
    });
    qint64 seen = shared.size();
    reading.store(true, std::memory_order_relaxed);
    while (!done.load(std::memory_order_relaxed)) {
        seen += shared.size();
    }
    grower.join();
    FAIL() << "the race went unreported (" << seen << " counted)";
}

// The destructor of a queued argument type of ours writes a count that a
// worker writes too, with no lock: Qt runs it on its copy after the
// delivery, inside its own event work.
TEST(PlantedRace, ArgumentDestructorWritesSharedState)
{
    if (!Planted("argument_destructor")) {
        GTEST_SKIP() << "run in a copy of the program by PlantedRaces";
    }
    qRegisterMetaType<Ticket>();
    Meter meter;
    QObject receiver;
    int got = 0;
    QObject::connect(
        &meter, &Meter::Issued, &receiver, [&](const Ticket& ticket) { got = ticket.number; },
        Qt::QueuedConnection);
    {
        Ticket ticket;
        ticket.number = 7;
        emit meter.Issued(ticket);
    }
    std::atomic<bool> written{false};
    std::thread worker([&] {
        g_ticketsEnded = 100;
        written.store(true, std::memory_order_relaxed);
    });
    while (!written.load(std::memory_order_relaxed)) {
    }
    QCoreApplication::processEvents();
    worker.join();
    FAIL() << "the race went unreported (" << got << ", " << g_ticketsEnded << " ended)";
}

TEST(PlantedRaces, EachIsReported)
{
#if !defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the thread checker's build only";
#endif
    testsupport::ExpectRacesReported(
        kPlanted, {
                      // The emitter's copy of the argument (the copy
                      // constructor, top frame) against the writer.
                      {"queued_argument", "PlantedRace.QueuedArgument", "#0 Reading "},
                      // A copy of a string against its copy assignment on
                      // another thread, under the shipped suppressions.
                      {"string_copy", "PlantedRace.StringCopy", "#0 QString::operator=(QString const&)"},
                      // A worker's late release of its copy of a byte array
                      // (the count lowered in our inline code) against Qt's
                      // free of the block on another thread, under the
                      // shipped suppressions.
                      {"late_release", "PlantedRace.LateRelease", "QtPrivate::RefCount::deref"},
                      // The slot's read against the write after its emit,
                      // then any other emit.
                      {"written_after_emit", "PlantedRace.WrittenAfterTheEmit", "WrittenAfterTheEmit"},
                      // A plain member, any emit, any queued delivery.
                      {"any_emit_any_delivery", "PlantedRace.AnyEmitAnyDelivery", "AnyEmitAnyDelivery"},
                      // The read of our list against Qt's growth of it on
                      // the worker (its block moved and freed).
                      {"list_grown_while_read", "PlantedRace.ListGrownWhileRead", "QListData::realloc_grow"},
                      // Our destructor, run by Qt's end of the copy.
                      {"argument_destructor", "PlantedRace.ArgumentDestructorWritesSharedState", "~Ticket"},
                  });
}

} // namespace

#include "planted_races_test.moc"
