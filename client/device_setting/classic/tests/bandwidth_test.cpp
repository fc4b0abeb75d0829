// The band-width measurement of the classic dialog: who may run it, the
// network tool's answers, the three pages on a real event loop, and the
// tool as a real child (a scripted one, then QZNetToolDetect against the
// back-end stand-in's bandwidth test service with real iperf3).
#include "StandInSettings.h"
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "device_check/NetPage.h"
#include "device_setting/classic/DeviceSetting.h"
#include "device_setting/classic/DeviceSettingBandWidthPages.h"
#include "device_setting/classic/DeviceSettingNetTool.h"
#include "device_setting/classic/DeviceSettingResultPages.h"
#include "device_setting/classic/DeviceSettingScale.h"
#include "perf_tests/nettool/NetToolAnswer.h"
#include "standin/SettingsWriter.h"
#include "testmode/LayoutCheck.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/Programs.h"
#include "testsupport/TestCa.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMovie>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QtEndian>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Signal 0 delivers nothing and only asks whether the process can be signalled. The pid > 0 guard
// matters because kill reads 0 and negative numbers as process groups, so an unset pid of 0 would
// look alive. A child that has ended but was not yet reaped still counts as alive, so waiting for
// !Alive waits for the reaping too.
bool Alive(qint64 pid)
{
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0;
}

// Losses and round trips are fixed because the tests look only at kbps. A smaller size cuts bytes
// off the tail, which is how AnswerTable makes its 23-byte record.
QByteArray Record(quint32 kbps, int size = nettool::kRecordBytes)
{
    nettool::Record r;
    r.kbps = kbps;
    r.uploadLoss = 1;
    r.downloadLoss = 2;
    r.uploadRtt = 30;
    r.downloadRtt = 40;
    return nettool::EncodeRecord(r).left(size);
}

// The bytes are written out in network order whatever the host's order is: 10 becomes 00 00 00 0A.
QByteArray Length(quint32 length)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(length, reinterpret_cast<uchar*>(bytes.data()));
    return bytes;
}

// Gives each test a home of its own, so that stored band-width values, settings and scripts of one
// test cannot reach the next. The helpers write small Python programs that stand in for the
// network tool, and container is the shown parent for the pages tested without a dialog.
class BandWidth : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // The environment is changed before the first settings call below, so that the language
        // and the later values land in the temporary directory and not in the real user's.
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
        qputenv("XDG_DATA_HOME", (home.path() + "/.local/share").toUtf8());
        qputenv("XDG_RUNTIME_DIR", (home.path() + "/run").toUtf8());
        QDir().mkpath(home.path() + "/run");
        qputenv("TAVLO_COMMON_DATA_DIR", (home.path() + "/common").toUtf8());
        // The language goes into the file first and the ConfigManager is replaced after it: the
        // singleton outlives the tests of this process and would otherwise keep what an earlier
        // one had loaded.
        IniManager::SetCommonConfigIniValue(QStringLiteral("/LANGUAGE/userlang"), QStringLiteral("En"));
        *ConfigManager::GetInstance() = ConfigManager();
        devicesetting::ResetScaleForTests();
        // The pages are tested as children of this widget. It has to be shown, since isVisible()
        // of a child is false while its parent is hidden.
        container.resize(958, 539);
        container.show();
    }
    // The tool's path is replaced by the given program. Tests that want the real tool fill in
    // their own Options and leave netToolProgram at its default.
    DeviceSetting::Options Options(const QString& program)
    {
        DeviceSetting::Options options;
        options.webPage = false;
        options.netToolProgram = program;
        return options;
    }
    // A program of the test: python answering on the socket it is given.
    QString Script(const char* name, const QByteArray& python)
    {
        // The prologue writes the pid to a .tmp file and renames it, so that a reader never sees
        // half a number. It also sets reply from the argument after --reply before the caller's
        // Python runs, so that text can use reply directly.
        const QString path = home.filePath(QString::fromLatin1(name));
        QString why;
        // The tool starts on the launcher thread: it tells its pid itself.
        EXPECT_TRUE(testsupport::WriteProgram(
            path,
            "#!/usr/bin/env python3\nimport os, socket, struct, sys, time, base64, json\n"
            "with open(sys.argv[0] + '.tmp', 'w') as f: f.write(str(os.getpid()))\n"
            "os.rename(sys.argv[0] + '.tmp', sys.argv[0] + '.pid')\n"
            "reply = sys.argv[sys.argv.index('--reply') + 1]\n" +
                python,
            &why))
            << why.toStdString();
        return path;
    }
    // The pid a script of Script told, once it runs.
    static qint64 PidOf(const QString& script)
    {
        // A file that is not there yet reads as 0 and is tried again; after ten seconds the 0 is
        // returned. A .pid file stays behind, so running the same script twice in one test would
        // give the old pid at once; each script here therefore has its own name.
        qint64 pid = 0;
        testsupport::WaitFor(
            [&] {
                QFile file(script + ".pid");
                pid = file.open(QIODevice::ReadOnly) ? file.readAll().toLongLong() : 0;
                return pid > 0;
            },
            10000);
        return pid;
    }
    // Builds the answer the long way round: six native 32-bit words with kbps second, base64
    // inside a JSON string, that string inside another JSON object, and a big-endian length in
    // front. The sleep afterwards keeps the script alive for a minute, so a test that sees it gone
    // within seconds knows that the dialog ended it.
    static QByteArray AnswerScript(quint32 kbps)
    {
        return "rec = struct.pack('=6I', 0, " + QByteArray::number(kbps) +
               ", 1, 2, 30, 40)\n"
               "body = json.dumps({'cmd': 'NetToolResult', 'content': json.dumps({'wParam': 0, 'data': "
               "base64.b64encode(rec).decode()})}).encode()\n"
               "s = socket.socket(socket.AF_UNIX)\ns.connect(reply)\n"
               "s.sendall(struct.pack('>I', len(body)) + body)\ns.close()\ntime.sleep(60)\n";
    }

    QTemporaryDir home;
    QWidget container;
};

// Checks two results for each row, the permission and the maximum rate, because the rate can
// change even when the answer is no: the study centre row is refused and still comes out at 200.
TEST_F(BandWidth, PermissionTable)
{
    const QJsonValue none;
    const QJsonObject noMax{{"TeaGroup", QJsonArray{QJsonObject{{"0", 3}}}}};
    // Each TeaGroup element is looked up under its own position as the key: group 7 is the second
    // element, so it counts under "1". In wrongKey the same group sits under "5" and is not found.
    const QJsonObject byIndex{{"MaxMbps", 50},
                              {"TeaGroup", QJsonArray{QJsonObject{{"0", 3}}, QJsonObject{{"1", 7}}}}};
    const QJsonObject wrongKey{{"TeaGroup", QJsonArray{QJsonObject{{"0", 3}}, QJsonObject{{"5", 7}}}}};
    const QJsonObject nullGroups{{"MaxMbps", 20}, {"TeaGroup", QJsonValue()}};
    struct Case
    {
        const char* name;
        int userType;
        const char* group;
        bool studyCenter;
        QJsonValue node;
        bool allowed;
        int maxRate;
    };
    const Case cases[] = {
        {"no node", 1, "3", false, none, false, 100},
        {"node without MaxMbps", 1, "3", false, noMax, true, 200},
        {"second element under its index", 1, "7", false, byIndex, true, 50},
        {"group under another key", 1, "7", false, wrongKey, false, 200},
        {"null TeaGroup", 1, "3", false, nullGroups, false, 20},
        {"student user", 2, "3", false, noMax, false, 100},
        {"study centre never", 1, "3", true, noMax, false, 200},
    };
    for (const Case& c : cases) {
        // Set again for each row, as NetToolPermission changes it in place. The rows without a
        // node and with a student user expect this 100 back, the others the node's MaxMbps or 200
        // without one.
        int maxRate = 100;
        EXPECT_EQ(DeviceSetting::NetToolPermission(c.userType, c.group, c.studyCenter, c.node, maxRate),
                  c.allowed)
            << c.name;
        EXPECT_EQ(maxRate, c.maxRate) << c.name;
    }
}

// One dialog serves all rows, so their order matters: the stored value carries over. After "the
// maximum" stores 100000, the row one above is handled but shows dots and stores nothing, and the
// 23-byte row is refused, so both still expect 100000.
TEST_F(BandWidth, AnswerTable)
{
    struct Case
    {
        const char* name;
        quint32 wParam;
        QByteArray record;
        bool handled;
        const char* shown;
        const char* stored;
    };
    // No user signed in: the maximum stays 100 Mbit/s.
    const Case cases[] = {
        {"tool failed", 1, Record(5000), false, "......", "-1"},
        {"zero", 0, Record(0), true, "......", "-1"},
        {"the maximum", 0, Record(100 * 1000), true, "100.0Mbps", "100000"},
        {"one above", 0, Record(100 * 1000 + 1), true, "......", "100000"},
        {"23 bytes", 0, Record(5000, 23), false, "......", "100000"},
        {"2500", 0, Record(2500), true, "2.5Mbps", "2500"},
    };
    // The path names no file, so no child ever answers and the rows hand their records to
    // OnNetToolAnswer themselves.
    DeviceSetting dialog(nullptr, Options(home.filePath("no-such-tool")));
    EXPECT_EQ(dialog.MaxRate(), 100);
    EXPECT_FALSE(dialog.NetToolAllowed());
    for (const Case& c : cases) {
        // Each row needs a new start, because an answer is taken only while a measurement runs and
        // puts the state back to 0, refused answers included.
        dialog.StartNetToolDetect();
        EXPECT_EQ(dialog.BandWidthState(), 1) << c.name;
        EXPECT_EQ(dialog.NetToolPid(), 0) << "a tool that cannot start leaves the count to end it";
        EXPECT_EQ(dialog.OnNetToolAnswer(c.wParam, c.record), c.handled) << c.name;
        EXPECT_EQ(dialog.BandWidthState(), 0) << c.name;
        EXPECT_EQ(dialog.CurrentPage(), 10) << c.name;
        EXPECT_EQ(dialog.BandWidthResultPage()->ValueLabel()->text(), c.shown) << c.name;
        QString stored;
        // The "-1" is the default for a missing key, so the first two rows show that nothing was
        // written, not that -1 was stored.
        IniManager::GetSubConfigIniValue("/BandWidth/BandWidthValue", "-1", stored);
        EXPECT_EQ(stored, c.stored) << c.name;
    }
    // An answer without a measurement running changes nothing.
    EXPECT_FALSE(dialog.OnNetToolAnswer(0, Record(700)));
    // Had the late record been taken, the label would read 0.7Mbps. The main page words the same
    // value differently, with a space before the unit.
    EXPECT_EQ(dialog.BandWidthResultPage()->ValueLabel()->text(), "2.5Mbps");
    EXPECT_EQ(dialog.MainPage()->BandwidthLabel()->text(), "Last Bandwidth 2.5 Mbps");
}

TEST_F(BandWidth, AnswerFramesThatAreNotAnswers)
{
    // Starts at a value the frame does not carry, so that the 3 below can only come from
    // ParseAnswer.
    quint32 wParam = 9;
    QByteArray record;
    // ParseAnswer takes the body alone, so the four length bytes that EncodeFrame puts in front
    // are cut off here.
    const QByteArray good = nettool::EncodeFrame(3, Record(1234)).mid(4);
    ASSERT_TRUE(nettool::ParseAnswer(good, wParam, record));
    EXPECT_EQ(wParam, 3u);
    EXPECT_EQ(nettool::RecordValue(record, 1), 1234u);
    // Refused in turn are text that is not JSON, another cmd, a negative wParam, and a content
    // that has data but no wParam.
    for (const QByteArray& bad :
         {QByteArray("not json"), QByteArray(R"({"cmd":"Other","content":"{}"})"),
          QByteArray(R"({"cmd":"NetToolResult","content":"{\"wParam\":-1,\"data\":\"\"}"})"),
          QByteArray(R"({"cmd":"NetToolResult","content":"{\"data\":\"AAAA\"}"})")}) {
        EXPECT_FALSE(nettool::ParseAnswer(bad, wParam, record)) << bad.constData();
    }
}

// The answer socket's framing: a 4-byte big-endian length, then the body.
TEST_F(BandWidth, AnswerFrameTable)
{
    using Frame = DeviceSettingNetTool::Frame;
    // The available count includes the four length bytes: a body of 10 needs 14, so 13 is still
    // incomplete. The length is reported as soon as its four bytes are there, even for an
    // incomplete frame, and stays 0 before that. A length over the limit is refused from the head
    // alone, without waiting for a body that might never come.
    struct Case
    {
        const char* name;
        QByteArray head;
        qint64 available;
        Frame frame;
        quint32 length;
    };
    const Case cases[] = {
        {"nothing yet", QByteArray(), 0, Frame::Incomplete, 0},
        {"three bytes of the length", Length(10).left(3), 3, Frame::Incomplete, 0},
        {"length without its body", Length(10), 4, Frame::Incomplete, 10},
        {"one byte short", Length(10), 13, Frame::Incomplete, 10},
        {"whole", Length(10), 14, Frame::Complete, 10},
        {"more behind it", Length(10), 40, Frame::Complete, 10},
        {"empty body", Length(0), 4, Frame::Complete, 0},
        {"the limit", Length(nettool::kMaxFrameBytes), 4, Frame::Incomplete, nettool::kMaxFrameBytes},
        {"over the limit before its body", Length(nettool::kMaxFrameBytes + 1), 4, Frame::TooLarge,
         nettool::kMaxFrameBytes + 1},
        {"a length no answer has", Length(0xFFFFFFFFu), 4, Frame::TooLarge, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        // Reset for each row, so that the rows with fewer than four bytes show the length left at
        // 0 and not one from the row before.
        quint32 length = 0;
        EXPECT_EQ(DeviceSettingNetTool::CheckFrame(c.head, c.available, length), c.frame) << c.name;
        EXPECT_EQ(length, c.length) << c.name;
    }
}

// The value is divided by 1000 and rounded to one decimal: 999 is 0.999 and shows as 1.0, while 4
// is 0.004 and shows as 0.0. The dots stand for exactly 0, not for a value that rounds to it.
TEST_F(BandWidth, ValueTexts)
{
    const std::pair<int, const char*> cases[] = {
        {2500, "2.5Mbps"}, {4, "0.0Mbps"}, {999, "1.0Mbps"}, {50, "0.1Mbps"}, {0, "......"}};
    for (const auto& c : cases) {
        EXPECT_EQ(devicesetting::BandWidthText(c.first), c.second) << c.first;
    }
}

// Calls OnTick by hand instead of waiting half a minute; no event loop runs in between, so the
// page's own timer adds no ticks.
TEST_F(BandWidth, DetectingPageCountsThirtyOneTicks)
{
    // The check captures this by reference, so changing it later takes the network away in the
    // middle of a count.
    bool online = true;
    DeviceSettingBandWidthDetectingPage page(&container);
    page.SetNetworkCheck([&] { return online; });
    QSignalSpy stops(&page, &DeviceSettingBandWidthDetectingPage::DetectStop);
    page.OnShowPage();
    EXPECT_EQ(page.CountdownLabel()->text(), "30s Left");
    EXPECT_TRUE(page.Timer()->isActive());
    EXPECT_EQ(page.Movie()->state(), QMovie::Running);
    page.OnTick();
    EXPECT_EQ(page.CountdownLabel()->text(), "30s Left");
    // The first tick still shows 30, and from there tick n shows 31 - n: tick 30 shows 1, and the
    // 31st shows 0 and emits DetectStop.
    for (int i = 2; i <= 30; ++i) {
        page.OnTick();
    }
    EXPECT_EQ(page.CountdownLabel()->text(), "1s Left");
    EXPECT_EQ(stops.size(), 0);
    page.OnTick();
    EXPECT_EQ(page.CountdownLabel()->text(), "0s Left");
    EXPECT_EQ(stops.size(), 1);
    EXPECT_FALSE(page.Timer()->isActive());
    // The counter is back at 30 for the next run, although the label keeps the last text it
    // showed.
    EXPECT_EQ(page.Countdown(), 30);

    // The network lost mid-count: the next tick ends it.
    page.OnShowPage();
    // These two ticks show 30 and 29. The third, without a network, still counts down to 28 before
    // it stops, so the stop comes 28 seconds early and the counter is put back as after a full
    // run.
    page.OnTick();
    page.OnTick();
    online = false;
    page.OnTick();
    EXPECT_EQ(page.CountdownLabel()->text(), "28s Left");
    EXPECT_EQ(stops.size(), 2);
    EXPECT_EQ(page.Countdown(), 30);
    page.OnHidePage();
    EXPECT_EQ(page.Movie()->state(), QMovie::NotRunning);
}

// Both pages ask the network check at the moment of the click, so the same button is refused and
// then accepted once online changes, without showing the page again.
TEST_F(BandWidth, StartAndResultPagesWithTheNetworkDown)
{
    bool online = false;
    DeviceSettingBandWidthDetectStartPage start(&container);
    start.SetNetworkCheck([&] { return online; });
    QSignalSpy starts(&start, &DeviceSettingBandWidthDetectStartPage::StartDetect);
    start.OnShowPage();
    ASSERT_TRUE(start.StartButton()->isVisible());
    EXPECT_FALSE(start.ErrorLabel()->isVisible());
    QTest::mouseClick(start.StartButton(), Qt::LeftButton);
    EXPECT_EQ(starts.size(), 0);
    EXPECT_TRUE(start.ErrorLabel()->isVisible());
    online = true;
    QTest::mouseClick(start.StartButton(), Qt::LeftButton);
    EXPECT_EQ(starts.size(), 1);

    // The result page gets a window of its own, so the start page does not lie in the same parent;
    // its width is what the centred button is measured against further down.
    QWidget other;
    other.resize(958, 539);
    other.show();
    DeviceSettingBandWidthResultPage result(&other);
    result.SetNetworkCheck([&] { return online; });
    QSignalSpy redetects(&result, &DeviceSettingBandWidthResultPage::Redetect);
    QSignalSpy closes(&result, &DeviceSettingBandWidthResultPage::Close);
    result.SetBandWidthValue(4800);
    result.OnShowPage();
    EXPECT_TRUE(result.ReturnButton()->isVisible());
    EXPECT_TRUE(result.RedetectButton()->isVisible());
    EXPECT_FALSE(result.ErrorLabel()->isVisible());
    EXPECT_LT(result.RedetectButton()->x(), result.ReturnButton()->x());
    QTest::mouseClick(result.ReturnButton(), Qt::LeftButton);
    EXPECT_EQ(closes.size(), 1);
    online = false;
    // Clicked three times to show that repeated refusals change nothing more: no signal is emitted
    // and the button ends at the same centred place, since its position comes from the parent's
    // width and not from where it stood.
    for (int i = 0; i < 3; ++i) {
        QTest::mouseClick(result.RedetectButton(), Qt::LeftButton);
    }
    EXPECT_EQ(redetects.size(), 0);
    // A refused repeat also drops the 4800 set above: dots replace the value, the error text
    // appears, and the return button gives its place to the one that measures again.
    EXPECT_EQ(result.ValueLabel()->text(), "......");
    EXPECT_TRUE(result.ErrorLabel()->isVisible());
    EXPECT_FALSE(result.ReturnButton()->isVisible());
    EXPECT_EQ(result.RedetectButton()->x(), (other.width() - result.RedetectButton()->width()) / 2);
    online = true;
    QTest::mouseClick(result.RedetectButton(), Qt::LeftButton);
    EXPECT_EQ(redetects.size(), 1);
}

// Goes through three ways a running tool ends: its answer arrives, the dialog is closed, and the
// dialog is destroyed. Each is checked on the real process, not only on what the dialog reports.
TEST_F(BandWidth, ScriptedToolAnswersOnceAndEveryRoadEndsIt)
{
    const QString answers = Script("tool-answers", AnswerScript(4321));
    DeviceSetting dialog(nullptr, Options(answers));
    dialog.show();
    dialog.ShowPage(8);
    dialog.StartNetToolDetect();
    // Taken from the script's own file, because NetToolPid goes back to 0 with the answer and a
    // poll of the dialog could miss the short time in between.
    const qint64 pid = PidOf(answers);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(testsupport::WaitFor([&] { return dialog.CurrentPage() == 10; }, 15000));
    EXPECT_EQ(dialog.BandWidthResultPage()->ValueLabel()->text(), "4.3Mbps");
    EXPECT_EQ(dialog.NetToolPid(), 0);
    EXPECT_TRUE(testsupport::WaitFor([&] { return !Alive(pid); }, 5000)) << "ended right after its answer";
    QString stored;
    IniManager::GetSubConfigIniValue("/BandWidth/BandWidthValue", "-1", stored);
    EXPECT_EQ(stored, "4321");

    // A tool that never answers: the close road ends it, room or not.
    const QString silentScript = Script("tool-silent", "time.sleep(60)\n");
    DeviceSetting silent(nullptr, Options(silentScript));
    silent.StartNetToolDetect();
    const qint64 silentPid = PidOf(silentScript);
    // The script can have written its pid before the dialog has learned it from the launcher
    // thread. Waiting for the two to agree makes sure that the close below acts on a child the
    // dialog knows.
    EXPECT_TRUE(testsupport::WaitFor([&] { return silent.NetToolPid() == silentPid; }, 10000));
    ASSERT_TRUE(Alive(silentPid));
    silent.OnBtnClose();
    EXPECT_TRUE(testsupport::WaitFor([&] { return !Alive(silentPid); }, 5000));
    // ... and the destructor.
    qint64 orphan = 0;
    {
        // The inner scope destroys the dialog while its tool still sleeps; orphan is declared
        // outside so that the pid can be checked afterwards.
        const QString droppedScript = Script("tool-silent2", "time.sleep(60)\n");
        DeviceSetting dropped(nullptr, Options(droppedScript));
        dropped.StartNetToolDetect();
        orphan = PidOf(droppedScript);
        ASSERT_TRUE(Alive(orphan));
    }
    EXPECT_TRUE(testsupport::WaitFor([&] { return !Alive(orphan); }, 5000));
}

TEST_F(BandWidth, AnswerFromAnotherUserIsRefused)
{
    DeviceSetting::Options options = Options(Script("tool-answers", AnswerScript(4321)));
    // The script runs as the present user, so expecting a uid one higher makes its well-formed
    // answer look like another user's without needing a second account.
    options.netToolPeerUid = qint64(::getuid()) + 1;
    DeviceSetting dialog(nullptr, options);
    dialog.ShowPage(8);
    dialog.StartNetToolDetect();
    const QString socket = dialog.NetToolReplyName();
    ASSERT_FALSE(socket.isEmpty());
    // Owner-only: nobody else may even connect.
    EXPECT_EQ(QFile::permissions(socket) & (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup), 0);
    // Refusing an answer does not end the measurement: the page stays 8 and the state stays 1, so
    // a refused sender cannot stop the detection. That is why the test has to stop it itself at
    // the end.
    ASSERT_TRUE(testsupport::WaitFor([&] { return dialog.RefusedAnswers() == 1; }, 15000));
    EXPECT_EQ(dialog.CurrentPage(), 8);
    EXPECT_EQ(dialog.BandWidthState(), 1);
    dialog.StopBandWidthDetect();
}

// The look the screenshot test takes at each window, over every page of
// the classic check: no text wider than its widget or cut by its wrap, no
// widget past the dialog's edge.
TEST_F(BandWidth, EveryPageOfTheDialogFits)
{
    DeviceSetting::Options options;
    options.webPage = false;
    DeviceSetting dialog(nullptr, options);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    for (int page : {0, 1, 2, 3, 4, 6, 7, 8, 10}) {
        dialog.ShowPage(page);
        // Lets the pending show and layout events run first; otherwise the check would measure the
        // widgets where they stood before the page change.
        QCoreApplication::processEvents();
        const layoutcheck::Findings found = layoutcheck::Check(&dialog);
        EXPECT_TRUE(found.clipped.isEmpty()) << "page " << page << ":\n"
                                             << found.clipped.join('\n').toStdString();
        EXPECT_TRUE(found.overlaps.isEmpty()) << "page " << page << ":\n"
                                              << found.overlaps.join('\n').toStdString();
    }
    dialog.StopBandWidthDetect();
}

// The network tool itself, set up as the demo sets it up: the stand-in over
// HTTPS with a certificate authority of its own that only the settings name
// (the tool is a program of its own: it finds the authority there), the
// service's address from the URL table; its real iperf3 server on loopback
// measures (the report needs a signed-in user: the road test shows it
// arriving).
TEST_F(BandWidth, NetworkToolMeasuresThroughTheBandwidthService)
{
    // The certificate names the loopback address itself, since the services are reached by address
    // and a host name would not match.
    testsupport::TestCertFiles certs;
    ASSERT_TRUE(testsupport::MakeTestCertificates(home.filePath("tls"), "IP:127.0.0.1", &certs));
    testsupport::BackendProcess backend;
    testsupport::BackendProcess::Options tls;
    tls.tlsCert = certs.serverCert;
    tls.tlsKey = certs.serverKey;
    ASSERT_TRUE(backend.Start(tls)) << backend.Error().toStdString();
    standin::Settings settings;
    // The ports are known only once the back end has started, so the settings are written after it
    // and before the tool, which reads them from its own process.
    settings.ports = {backend.SignallingPort(), backend.HttpPort(), backend.MediaPort()};
    settings.dataDir = backend.DataDir();
    settings.caFile = certs.caCert;
    QString error;
    ASSERT_TRUE(standin::Write(settings, &error)) << error.toStdString();
    *ConfigManager::GetInstance() = ConfigManager();
    IniManager::SetCommonConfigIniValue("/PerfTest/NetToolSeconds", "1");
    IniManager::SetCommonConfigIniValue("/PerfTest/NetToolPackets", "5");
    IniManager::SetCommonConfigIniValue("/PerfTest/NetToolRate", "20M");
    // No netToolProgram is set here, so the dialog starts the tool it finds by default.
    DeviceSetting::Options options;
    options.webPage = false;
    DeviceSetting dialog(nullptr, options);
    dialog.show();
    dialog.ShowPage(8);
    dialog.StartNetToolDetect();
    // Started on the launcher thread; it measures for a second.
    ASSERT_TRUE(testsupport::WaitFor([&] { return dialog.NetToolPid() > 0; }, 10000))
        << "QZNetToolDetect beside the program";
    // Read while the measurement still runs, because the dialog forgets the pid with the answer
    // and the last check on this child needs it.
    const qint64 pid = dialog.NetToolPid();
    ASSERT_TRUE(testsupport::WaitFor([&] { return dialog.CurrentPage() == 10; }, 25000))
        << backend.StdErr().toStdString();
    EXPECT_NE(dialog.BandWidthResultPage()->ValueLabel()->text(), "......");
    EXPECT_FALSE(dialog.BandWidthResultPage()->ErrorLabel()->isVisible())
        << "\"Network disconnection detected\"";
    EXPECT_GT(dialog.BandWidthValue(), 0);
    QString stored;
    IniManager::GetSubConfigIniValue("/BandWidth/BandWidthValue", "-1", stored);
    EXPECT_EQ(stored, QString::number(dialog.BandWidthValue()));
    EXPECT_TRUE(testsupport::WaitFor([&] { return !Alive(pid); }, 5000));

    // The wizard's band-width step on the same line reads what the classic
    // check read: one measurement, within a quarter of each other (they
    // once read 50.0 and 5.0).
    MergeDeviceSettingNetPage wizard;
    wizard.show();
    TestCoordinator::TestResults measured;
    bool finished = false;
    // Connected before the test starts, so that its end cannot be missed; the result is copied out
    // because the reference is the signal's own argument.
    QObject::connect(wizard.coordinator(), &TestCoordinator::testFinished, &wizard,
                     [&](const TestCoordinator::TestResults& r) {
                         measured = r;
                         finished = true;
                     });
    wizard.startNetworkTest();
    ASSERT_TRUE(testsupport::WaitFor([&] { return finished; }, 40000)) << backend.StdErr().toStdString();
    ASSERT_TRUE(measured.success);
    EXPECT_EQ(wizard.state(), MergeDeviceSettingNetPage::Completed);
    // The classic value is in kbit/s and the wizard's speeds are in Mbit/s, hence the division by
    // 1000. The ratio works both ways: against a classic 20.0, a speed has to lie above 16.0 and
    // below 25.0.
    const double classic = dialog.BandWidthValue() / 1000.0;
    constexpr double kRatio = 1.25;
    for (const double speed : {measured.downloadSpeed, measured.uploadSpeed}) {
        EXPECT_LT(speed, classic * kRatio) << speed << " Mbit/s against the classic " << classic;
        EXPECT_GT(speed, classic / kRatio) << speed << " Mbit/s against the classic " << classic;
    }
}

} // namespace
