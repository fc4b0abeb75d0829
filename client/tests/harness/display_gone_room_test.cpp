// A member of the one-to-N class whose X server goes away (it crashes, or
// the session closes without a stop first): Qt ends the client with exit
// code 1 while the class's threads run. The client ends within seconds,
// with that code, no crash report and no dump, its log naming the display
// it lost, its settings readable, and the stand-in lets it go from the
// class. First the student's screen goes (the teacher stays in), then the
// teacher's. Each client has an X server of its own.
#include "harness/TwoClients.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"
#include "testsupport/VirtualScreen.h"

#include <QDirIterator>
#include <QSettings>
#include <gtest/gtest.h>

namespace {

constexpr quint64 kClass = 900012;
constexpr int kStyle = 1;
constexpr quint64 kClassKey = (quint64(kStyle) << 56) | kClass;
constexpr quint64 kTeacher = 10001;
constexpr quint64 kTeacherInClass = (quint64(1) << 56) | kTeacher;
constexpr quint64 kStudent = 20003;
constexpr int kEnterMs = 60000;
// "Seconds, not a minute": the end and the kernel's teardown of a large
// process on a loaded machine.
constexpr int kEndMs = 10000;
constexpr int kLeftMs = 10000;
const QString kDialog = QStringLiteral("RoomDialog1VN");

// The crash capture's files of process pid under the profile: its dump or
// its error text.
QStringList CrashFiles(const QString& profileDir, qint64 pid)
{
    QStringList found;
    QDirIterator it(profileDir, {QStringLiteral("QZClient_%1_*").arg(pid)}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!path.endsWith(QLatin1String(".log"))) {
            found << path;
        }
    }
    return found;
}

// The settings files under the profile that do not read back whole.
QStringList DamagedSettings(const QString& profileDir)
{
    QStringList damaged;
    QDirIterator it(profileDir, {QStringLiteral("*.ini")}, QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QSettings settings(path, QSettings::IniFormat);
        settings.allKeys();
        if (settings.status() != QSettings::NoError) {
            damaged << path;
        }
    }
    return damaged;
}

class DisplayGone : public roomharness::RoomTest
{
protected:
    // The client's screen goes: it ends as Qt ends it, cleanly, and leaves
    // the class.
    void ExpectEndsWithItsScreen(roomharness::RoomClient& client, testsupport::VirtualScreen& screen,
                                 quint64 uid)
    {
        ASSERT_TRUE(roomharness::InClass(backend, kClassKey, uid));
        ASSERT_TRUE(screen.Kill());
        const bool ended = testsupport::WaitFor([&]() { return client.Ended(); }, kEndMs);
        const QString logs = client.Logs();
        ASSERT_TRUE(ended) << "still running " << testsupport::Patience(kEndMs)
                           << " ms after its display went; its threads:\n"
                           << roomharness::HeldThreads(client.Pid()).toStdString()
                           << logs.right(6000).toStdString();
        // The end as Qt asks for it: exit code 1, not a signal.
        EXPECT_FALSE(client.WaitFor([] { return false; }, 0));
        EXPECT_EQ(client.Error().toStdString(), "QZClient ended with exit code 1")
            << logs.right(6000).toStdString();
        EXPECT_FALSE(logs.contains(QLatin1String("[crash] "))) << logs.right(6000).toStdString();
        EXPECT_TRUE(CrashFiles(client.ProfileDir(), client.Pid()).isEmpty())
            << CrashFiles(client.ProfileDir(), client.Pid()).join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(logs.contains(QStringLiteral("the display %1 is gone").arg(screen.Display())))
            << logs.right(6000).toStdString();
        EXPECT_TRUE(DamagedSettings(client.ProfileDir()).isEmpty())
            << DamagedSettings(client.ProfileDir()).join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(
            testsupport::WaitFor([&]() { return !roomharness::InClass(backend, kClassKey, uid); }, kLeftMs))
            << "the stand-in kept " << uid << " in the class";
    }
};

} // namespace

TEST_F(DisplayGone, AMemberWhoseXServerGoesEndsAtOnceWithoutACrashAndLeavesTheClass)
{
    ASSERT_NO_FATAL_FAILURE(StartBackend());
    testsupport::VirtualScreen studentScreen;
    testsupport::VirtualScreen teacherScreen;
    QString error;
    ASSERT_TRUE(studentScreen.Start(QStringLiteral("1280x800"), &error)) << error.toStdString();
    ASSERT_TRUE(teacherScreen.Start(QStringLiteral("1280x800"), &error)) << error.toStdString();
    for (const auto& [client, screen] :
         {std::make_pair(&student, &studentScreen), std::make_pair(&teacher, &teacherScreen)}) {
        const QProcessEnvironment env = screen->Environment(QProcessEnvironment());
        for (const QString& key : env.keys()) {
            client->AddEnvironment(key, env.value(key));
        }
    }
    ASSERT_NO_FATAL_FAILURE(EnterAll(
        kClass, kStyle, {TeacherSeat(kTeacher), StudentSeat(kStudent, "student3")}, kDialog, kEnterMs));

    ASSERT_NO_FATAL_FAILURE(ExpectEndsWithItsScreen(student, studentScreen, kStudent));
    EXPECT_TRUE(roomharness::InClass(backend, kClassKey, kTeacherInClass));
    EXPECT_FALSE(teacher.Ended());
    ASSERT_NO_FATAL_FAILURE(ExpectEndsWithItsScreen(teacher, teacherScreen, kTeacherInClass));
}
