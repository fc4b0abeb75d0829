// Races planted on purpose where the checker's own hand-overs sit: each
// must still be reported. Each runs in a copy of this program, whose
// report (exit 66) the test claims as its own.
#include "testsupport/CheckerReports.h"
#include "testsupport/TestEnv.h"

#include <QCoreApplication>
#include <QMetaType>
#include <QObject>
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

} // namespace

Q_DECLARE_METATYPE(Reading)

namespace {

class Meter : public QObject
{
    Q_OBJECT
signals:
    void Read(const Reading& reading);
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
                  });
}

} // namespace

#include "planted_races_test.moc"
