// The translation tables and the tip window's states, on the offscreen
// platform; the switch-off reaches a fake logind on a private bus.
#include "TipWindow.h"

#include "IniHelper.h"
#include "ReportTestUtil.h"
#include "Translations.h"
#include "common/AppPaths.h"
#include "testsupport/TestEnv.h"

#include <QCheckBox>
#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

using namespace qzreport;

namespace {

// Looked up in every resource below; a key without a text comes back unchanged, which is how a gap
// shows.
const char* const kKeys[] = {"tip_window.file_uploading",
                             "tip_window.auto_trun_off",
                             "tip_window.ok",
                             "tip_window.cancel",
                             "tip_window.tip",
                             "tip_window.upload_finish_auto_turn_off_first",
                             "tip_window.upload_finish_auto_turn_off_second",
                             "tip_window.upload_finished",
                             "tip_window.noted",
                             "tip_window.shutdown"};

// A null code removes userlang, which is not the same as storing an empty one. InitLanguage()
// comes last so that it reads the ini as just written.
void SetLanguage(const QString& code)
{
    // Set before CommonIniPath() is asked, so that the ini lies under the temporary home.
    qputenv(AppPaths::kCommonDataEnv, (testsupport::TempHome() + "/common").toUtf8());
    IniHelper common(AppPaths::CommonIniPath());
    if (code.isNull()) {
        common.DeleteKey("LANGUAGE", "userlang");
    } else {
        common.WriteString("LANGUAGE", "userlang", code);
    }
    InitLanguage();
}

// The class info gives the D-Bus interface name and the slot gives the method name, so both must
// match what the window calls.
class FakeLogind : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public:
    // Raised on m_logindThread and read by the test's thread, hence atomic.
    std::atomic<int> powerOffs{0};

public slots:
    // The unused bool still counts: it gives the method its one-argument D-Bus signature.
    void PowerOff(bool) { ++powerOffs; }
};

// A private bus with a fake logind on it, used by the tip window.
class TipWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The blocking PowerOff call of the window must be answered on
        // another thread.
        m_logind.moveToThread(&m_logindThread);
        m_logindThread.start();
        // --nofork keeps the daemon as the direct child, so kill() in TearDown() reaches it.
        // --print-address=1 writes the bus address to standard output, where it is read below as
        // the first line.
        m_daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        ASSERT_TRUE(m_daemon.waitForStarted(testsupport::Patience(5000)));
        ASSERT_TRUE(testsupport::WaitFor([&] { return m_daemon.canReadLine(); }, 5000));
        const QString address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        // Two named connections to the same bus: this one owns the service, the other is handed to
        // the window, so the call travels over the bus as it would to the real logind.
        QDBusConnection service = QDBusConnection::connectToBus(address, "fake-logind");
        ASSERT_TRUE(service.isConnected());
        ASSERT_TRUE(service.registerService("org.freedesktop.login1"));
        ASSERT_TRUE(
            service.registerObject("/org/freedesktop/login1", &m_logind, QDBusConnection::ExportAllSlots));
        QDBusConnection client = QDBusConnection::connectToBus(address, "report");
        ASSERT_TRUE(client.isConnected());
        // Class-wide, so it is set before a test makes its window; PowerOff then goes to the fake.
        CTipWindow::SetShutdownBus(client);
        CTipWindow::SetTiming({5, 5, 5});
        // The switch-off may begin at once after the uploads.
        QDir().mkpath(QFileInfo(AppPaths::TestModeIniPath()).path());
        // WriteFile() does not create folders, hence the mkpath before it.
        ASSERT_TRUE(reporttest::WriteFile(AppPaths::TestModeIniPath(), "[TestMode]\nQZReport_delayTime=0\n"));
        // Language codes are case-sensitive: "En" gives the English texts the tests compare with,
        // "en" would give bare keys.
        SetLanguage("En");
    }
    void TearDown() override
    {
        // Destroying a QThread that still runs aborts the program, so its event loop is ended and
        // waited for before the members go.
        m_logindThread.quit();
        m_logindThread.wait();
        m_daemon.kill();
        testsupport::Ended(m_daemon, 2000);
    }

    template <typename T> static T* Control(CTipWindow* w, const char* name)
    {
        // Looks up by object name and type; a mismatch gives null, so renaming a control in the
        // window means renaming it here too.
        return w->findChild<T*>(QLatin1String(name));
    }

    FakeLogind m_logind;
    QThread m_logindThread;
    QProcess m_daemon;
};

} // namespace

TEST(Translations, LanguageCodesAndResources)
{
    struct Case
    {
        const char* code; // null: no userlang
        const char* ok;   // the text of "tip_window.ok"
    };
    // Case matters: "En" finds a table, while "en" finds none and gives back the key. "Cn" and
    // "CN" both work. Without userlang the simplified Chinese text is expected.
    const Case cases[] = {
        {"En", "OK"},     {"Cn", "确定"},          {"CN", "确定"},          {"zh-TW", "確定"},
        {"pt-BR", "OK"},  {"en", "tip_window.ok"}, {"ja", "tip_window.ok"}, {"id", "tip_window.ok"},
        {nullptr, "确定"}};
    for (const Case& c : cases) {
        SetLanguage(c.code != nullptr ? QString(c.code) : QString());
        EXPECT_EQ(GetTranslatedText("tip_window.ok"), QString::fromUtf8(c.ok))
            << (c.code ? c.code : "(none)");
    }
    // "TH" gets 102, the number of the CN resource below, while "th" gets its own 108.
    EXPECT_EQ(TranslationNumber("th"), 108);
    EXPECT_EQ(TranslationNumber("TH"), 102);

    // Every carried resource holds the ten texts.
    const std::pair<const char*, int> resources[] = {
        {"CN", 102}, {"EN", 103}, {"ZH-HK", 104}, {"ZH-TW", 105}, {"MS", 106},
        {"ID", 107}, {"TH", 108}, {"AR-SA", 109}, {"TR", 111},    {"VI", 112},
        {"KO", 113}, {"ES", 114}, {"PL", 115},    {"pt-br", 116}};
    for (const auto& [type, number] : resources) {
        SetLanguage("ja"); // empties the table
        // Number and name belong together, as 103 with "IDR_TRANSLATE_EN". Starting from an empty
        // table keeps the texts of the previous resource from covering a gap in this one.
        LoadTranslateResource(number, QString("IDR_TRANSLATE_") + type);
        for (const char* key : kKeys) {
            EXPECT_NE(GetTranslatedText(key), QLatin1String(key)) << type << " " << key;
        }
    }
    SetLanguage("En");
    ParseTranslateJson("{ not json");
    EXPECT_EQ(GetTranslatedText("tip_window.ok"), "OK"); // nothing stored, nothing lost
    EXPECT_EQ(GetTranslatedText(""), "");
    EXPECT_EQ(GetTranslatedText("no.such.key"), "no.such.key");
}

TEST_F(TipWindowTest, FinishedWithoutTheOptionShowsTheMessageAndCloses)
{
    auto* w = new CTipWindow(5);
    // Once Closed has been emitted, the tests read the spy and no longer touch the window.
    QSignalSpy closed(w, &CTipWindow::Closed);
    w->PlaceAtWorkAreaCorner(true);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(Control<QLabel>(w, "tipInfo")->text(),
              "Files uploading... please do not disconnect or turn off your computer");
    EXPECT_EQ(Control<QLabel>(w, "logo")->text(), "Tip");
    // The close mark only hides while uploading.
    Control<QPushButton>(w, "closebtn")->click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(closed.count(), 0);
    w->show();
    w->UploadsFinished();
    EXPECT_EQ(Control<QPushButton>(w, "btnOk")->text(), "Noted");
    EXPECT_EQ(Control<QLabel>(w, "tipInfo")->text(), "finished uploading files");
    // isHidden() tells whether the control itself was hidden; isVisible() would also be false for
    // a control whose window is hidden.
    EXPECT_TRUE(Control<QWidget>(w, "HOption")->isHidden());
    EXPECT_TRUE(Control<QPushButton>(w, "btnCancel")->isHidden());
    ASSERT_TRUE(testsupport::WaitFor([&] { return closed.count() == 1; }, 5000)); // the finished timer
    EXPECT_EQ(m_logind.powerOffs, 0);
}

TEST_F(TipWindowTest, ArmedWindowCountsDownAndCancelKeepsTheComputerOn)
{
    auto* w = new CTipWindow(5);
    QSignalSpy closed(w, &CTipWindow::Closed);
    w->PlaceAtWorkAreaCorner(true);
    Control<QCheckBox>(w, "autoturnoff")->setChecked(true);
    Control<QPushButton>(w, "btnOk")->click();
    EXPECT_TRUE(w->IsArmed());
    EXPECT_FALSE(w->isVisible());
    w->UploadsFinished(); // option checked: nothing shown yet
    ASSERT_TRUE(testsupport::WaitFor([&] { return w->isVisible(); }, 5000)); // the countdown's first tick
    EXPECT_EQ(Control<QPushButton>(w, "btnOk")->text(), "Shut down");
    EXPECT_FALSE(Control<QPushButton>(w, "btnCancel")->isHidden());
    const QString text = Control<QLabel>(w, "tipInfo")->text();
    // The text is checked in pieces around the red number, because the number depends on how many
    // ticks have passed by the time the label is read.
    EXPECT_TRUE(
        text.startsWith("Files uploaded successfully. Your computer will be turned off automatically in "));
    EXPECT_TRUE(text.contains("color:#ff0000")) << text.toStdString();
    EXPECT_TRUE(text.endsWith("</span>seconds")) << text.toStdString();
    // Cancel emits Closed within the click, so the count can be checked without waiting.
    Control<QPushButton>(w, "btnCancel")->click();
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(m_logind.powerOffs, 0);
}

TEST_F(TipWindowTest, CountdownEndSwitchesOffThroughLogind)
{
    // The counter is class-wide and handed out by reference, so a value set before the window
    // exists takes effect. Starting from 2 keeps the countdown short; it stands at -1 once the
    // switch-off has been made.
    CTipWindow::CountdownCounter() = 2;
    auto* w = new CTipWindow(5);
    QSignalSpy closed(w, &CTipWindow::Closed);
    w->PlaceAtWorkAreaCorner(true);
    Control<QCheckBox>(w, "autoturnoff")->setChecked(true);
    Control<QPushButton>(w, "btnOk")->click();
    w->UploadsFinished();
    ASSERT_TRUE(testsupport::WaitFor([&] { return closed.count() == 1; }, 5000));
    // Checked without a wait: the PowerOff call blocks until the fake has answered, so it is
    // already counted when Closed arrives.
    EXPECT_EQ(m_logind.powerOffs, 1);
    EXPECT_EQ(CTipWindow::CountdownCounter(), -1);
}

TEST_F(TipWindowTest, OptionWithoutOkKeepsTheFirstTexts)
{
    auto* w = new CTipWindow(5);
    QSignalSpy closed(w, &CTipWindow::Closed);
    w->PlaceAtWorkAreaCorner(true);
    // Ticking the box does not arm the window by itself. Without the click on OK, the end of the
    // uploads leaves both the text and the window as they were.
    Control<QCheckBox>(w, "autoturnoff")->setChecked(true);
    w->UploadsFinished();
    EXPECT_EQ(Control<QLabel>(w, "tipInfo")->text(),
              "Files uploading... please do not disconnect or turn off your computer");
    EXPECT_TRUE(w->isVisible());
    // Closing the window after the uploads: the close mark closes it.
    Control<QPushButton>(w, "closebtn")->click();
    EXPECT_EQ(closed.count(), 1);
    // OK without the option closes at once.
    auto* second = new CTipWindow(5);
    QSignalSpy secondClosed(second, &CTipWindow::Closed);
    second->PlaceAtWorkAreaCorner(true);
    // UploadsFinished() was not called on this window: with the box unticked, OK closes it even
    // before the uploads end, and Closed arrives within the click.
    Control<QPushButton>(second, "btnOk")->click();
    EXPECT_EQ(secondClosed.count(), 1);
    EXPECT_EQ(m_logind.powerOffs, 0);
}

#include "TipWindowTest.moc"
