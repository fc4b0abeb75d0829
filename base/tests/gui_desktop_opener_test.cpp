// Links go to the desktop's opener through the program launcher: a real
// opener program (a script in the test's folder standing in for xdg-open)
// gets the whole link as one argument, in a session of its own and with no
// pipe of the program's as a standard stream (it outlives the program; a
// write to a pipe whose reader has gone would end it), the log names the
// link without its query, and a desktop without an opener tells the
// failure hook.
#include "log/LogManager.h"
#include "testsupport/MainLog.h"
#include "testsupport/Programs.h"
#include "testsupport/TestEnv.h"
#include "utils/DesktopOpener.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

class DesktopOpenerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LogManager::InitInstance({LogManager::LOG_MAIN});
        folder = QDir(testsupport::TempHome()).filePath(QStringLiteral("opener-bin"));
        QDir().mkpath(folder);
        opened = QDir(folder).filePath(QStringLiteral("opened.txt"));
        QFile::remove(opened);
    }
    void TearDown() override
    {
        DesktopOpener::Uninstall();
        DesktopOpener::SetSearchPaths({});
        LogManager::UninitInstance();
    }
    void WriteOpener()
    {
        const QString path = QDir(folder).filePath(QStringLiteral("xdg-open"));
        // Its streams (read before the redirection applies) and whether it
        // leads a session of its own first, then the link it got.
        const QByteArray place = "\"" + opened.toUtf8() + "\"";
        const QByteArray text = "#!/bin/sh\n"
                                "printf '%s\\n' \"$(readlink /proc/$$/fd/0)\" \"$(readlink /proc/$$/fd/1)\" "
                                "\"$(readlink /proc/$$/fd/2)\" > " +
                                place +
                                ".streams\n"
                                "[ \"$(cut -d' ' -f6 /proc/$$/stat)\" = \"$$\" ] && echo leader >> " +
                                place +
                                ".streams\n"
                                "printf '%s|%s' \"$#\" \"$1\" > " +
                                place +
                                ".part\n"
                                "mv " +
                                place + ".part " + place + "\n";
        QString why;
        ASSERT_TRUE(testsupport::WriteProgram(path, text, &why)) << why.toStdString();
    }
    QString Opened() const
    {
        QFile file(opened);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // What the opener's standard streams were, then "leader".
    QStringList Streams() const
    {
        QFile file(opened + QStringLiteral(".streams"));
        return file.open(QIODevice::ReadOnly)
                   ? QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)
                   : QStringList();
    }

    QString folder;
    QString opened;
    QStringList failures;
};

TEST_F(DesktopOpenerTest, EveryOpenedLinkReachesTheDesktopsOpener)
{
    ASSERT_NO_FATAL_FAILURE(WriteOpener());
    // The opener from the test's folder.
    DesktopOpener::SetSearchPaths({folder, QStringLiteral("/usr/bin"), QStringLiteral("/bin")});
    DesktopOpener::Install([this](const QUrl& url, const QString& why) { failures << url.toString() + why; });
    const QString link = QStringLiteral("https://help.example.test/teacher guide?token=secret-1&x=1");
    ASSERT_TRUE(QDesktopServices::openUrl(QUrl(link)));
    ASSERT_TRUE(testsupport::WaitFor([&] { return !Opened().isEmpty(); }, 20000));
    EXPECT_EQ(Opened(), QStringLiteral("1|https://help.example.test/teacher%20guide?token=secret-1&x=1"));
    EXPECT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();
    const QStringList streams = Streams();
    ASSERT_EQ(streams.size(), 4) << streams.join(' ').toStdString();
    EXPECT_EQ(streams[0].toStdString(), "/dev/null");
    for (const QString& stream : streams.mid(0, 3)) {
        EXPECT_FALSE(stream.startsWith(QStringLiteral("pipe:")) ||
                     stream.startsWith(QStringLiteral("socket:")))
            << "a stream of the opener is the program's: " << streams.join(' ').toStdString();
    }
    EXPECT_EQ(streams[3].toStdString(), "leader");
    const QString log = testsupport::MainLogText();
    EXPECT_TRUE(log.contains(QStringLiteral("opening https://help.example.test/teacher guide")))
        << log.right(2000).toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("secret-1"))) << "a link's query stays out of the log";

    // A local file (a chat's received file) goes the same road.
    QFile::remove(opened);
    const QString file = QDir(folder).filePath(QStringLiteral("class notes.pdf"));
    ASSERT_TRUE(QDesktopServices::openUrl(QUrl::fromLocalFile(file)));
    ASSERT_TRUE(testsupport::WaitFor([&] { return !Opened().isEmpty(); }, 20000));
    EXPECT_EQ(Opened(), QStringLiteral("1|") + QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded));
    EXPECT_TRUE(failures.isEmpty()) << failures.join('\n').toStdString();
}

TEST_F(DesktopOpenerTest, ADesktopWithoutAnOpenerTellsTheUser)
{
    const QString bare = QDir(testsupport::TempHome()).filePath(QStringLiteral("bare-desktop"));
    QDir().mkpath(bare);
    DesktopOpener::SetSearchPaths({bare});
    DesktopOpener::Install(
        [this](const QUrl& url, const QString& why) { failures << url.host() + ": " + why; });
    EXPECT_TRUE(QDesktopServices::openUrl(QUrl(QStringLiteral("https://help.example.test/"))));
    EXPECT_EQ(failures.join('|').toStdString(), "help.example.test: no xdg-open found");
    EXPECT_TRUE(
        testsupport::MainLogText().contains(QStringLiteral("cannot open https://help.example.test/")));
}

} // namespace
