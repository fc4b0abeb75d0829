// The system settings window: the language row, the autostart entry, the
// cache row with its pop-up and the restart through the bridge, the rows
// shown by eye-protection mode, and settings read as numbers.
#include "ClientTestSupport.h"
#include "caption/MainSystemMenu.h"
#include "common/AppPaths.h"
#include "common/MainCommonBridge.h"
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "content/MirrorCustomButton.h"
#include "data/DataProvider.h"
#include "settings/AutoStartEntry.h"
#include "settings/CacheCleanup.h"
#include "settings/ClearCachePopWidget.h"
#include "settings/SystemConfigurationWidget.h"
#include "testsupport/Semaphore.h"
#include "testsupport/TestEnv.h"
#include "utils/DiskQueue.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <QWindow>
#include <atomic>
#include <gtest/gtest.h>

namespace {

// Opens the settings window on an environment made for the test, works its controls by object name
// and checks what reaches the ini files, the autostart entry, the cache folder and the bridge. The
// Window helper supplies callbacks that record into its own members, so log events and
// eye-protection calls can be compared after each step. Ini values, the configuration object and
// the bridge are shared by the whole process, so a test that relies on a stored value sets it
// first. Disk writes, the cache walk and the window's own closing finish later and are waited for
// before their results are read.
struct Event
{
    int event;
    int action;
    quint64 operatorId;
    QString text;
    // All four fields count, so comparing two vectors checks the number, order and content of the
    // events in one go.
    bool operator==(const Event& o) const
    {
        return event == o.event && action == o.action && operatorId == o.operatorId && text == o.text;
    }
};

// The test library finds this by the argument's namespace, so it has to stay beside Event. The
// event {9007, 0, 4242, "tr"} prints as 9007/0 op 4242 "tr" instead of raw bytes.
void PrintTo(const Event& e, std::ostream* os)
{
    *os << e.event << "/" << e.action << " op " << e.operatorId << " \"" << e.text.toStdString() << "\"";
}

// A window on a test environment; it deletes itself on close, so it is
// held through a guard.
struct Window
{
    // English is installed first because tests compare visible texts. The defaults give a window
    // with the language row and, by eye mode 0, without the eye-protection row.
    explicit Window(QString lang = "En", int langType = LANG_EN, int eyeMode = 0, bool studyCenter = false)
    {
        clienttest::InstallEnglish();
        SystemConfigurationWidget::Environment env;
        env.lang = lang;
        env.langType = langType;
        env.studyCenter = studyCenter;
        env.userId = 4242;
        env.eyeMode = [eyeMode] { return eyeMode; };
        // These callbacks hold the address of this object, so a Window must stay where it was
        // built and not be copied or moved.
        env.switchEyes = [this](bool on) { eyeSwitches << on; };
        env.checkEyes = [this] { ++eyeChecks; };
        env.insertLog = [this](int event, int action, quint64 op, const QString& text) {
            events.push_back({event, action, op, text});
        };
        widget = new SystemConfigurationWidget(nullptr, env);
        widget->resize(900, 700);
        // Child widgets report themselves visible only when their window is shown, and several
        // tests ask for that.
        widget->show();
    }
    // The widget calls checkEyes as it goes, so it is deleted here, while the recording members
    // still exist. If it has closed itself already the guard is null and the delete does nothing.
    ~Window() { delete widget.data(); }

    // Usable only while the window lives. A name that is not found, or belongs to another type,
    // gives null, which tests use to show that a row was not built.
    template <typename T = QWidget> T* Child(const char* name) const
    {
        return widget->findChild<T*>(QLatin1String(name));
    }
    // Dismissed pop-ups are counted too: they are hidden but remain children of the window. A
    // second question therefore makes the count 2.
    QList<ClearCachePopWidget*> PopUps() const { return widget->findChildren<ClearCachePopWidget*>(); }

    QPointer<SystemConfigurationWidget> widget;
    std::vector<Event> events;
    QList<bool> eyeSwitches;
    int eyeChecks = 0;
};

// The default "absent" keeps a missing key apart from one stored empty.
QString StoredLanguage()
{
    QString lang;
    IniManager::GetCommonConfigIniValue("/LANGUAGE/userlang", "absent", lang);
    return lang;
}

// A file that cannot be opened reads the same as an empty one, so tests for a missing file ask for
// its existence instead.
QString ReadFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Missing parent folders are made first, an existing file is replaced, and a short write counts as
// failure.
bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// XDG_CONFIG_HOME on a folder of this test alone.
struct ConfigHome
{
    // The folder is made and the old value saved before the body changes the variable, because
    // members are built in the order of their declaration. Create this before the window, which
    // looks at the entry as it opens.
    ConfigHome() : previous(qgetenv("XDG_CONFIG_HOME")) { qputenv("XDG_CONFIG_HOME", dir.path().toUtf8()); }
    ~ConfigHome() { qputenv("XDG_CONFIG_HOME", previous); }
    QString EntryPath() const { return dir.path() + "/autostart/Tavloqz.desktop"; }
    QTemporaryDir dir;
    QByteArray previous;
};

} // namespace

TEST(SettingsWindow, LanguageTableInOrder)
{
    Window w;
    const QStringList codes{"Cn", "zh-HK", "zh-TW", "En", "ms", "th", "ar-SA",
                            "ja", "tr",    "vi",    "ko", "es", "pl", "pt-BR"};
    const auto& table = w.widget->Languages();
    // The sizes are asserted, not just expected, because the loop below indexes both lists.
    ASSERT_EQ(table.size(), codes.size());
    auto* combo = w.Child<QComboBox>("language_combo_box");
    ASSERT_NE(combo, nullptr);
    ASSERT_EQ(combo->count(), codes.size());
    for (int i = 0; i < codes.size(); ++i) {
        // The index must equal the row, since other tests choose languages by row number: 3 is En,
        // 7 ja, 8 tr and 13 pt-BR.
        EXPECT_EQ(table[i].index, i);
        EXPECT_EQ(table[i].code, codes[i]);
        EXPECT_EQ(combo->itemText(i), table[i].label);
    }
    EXPECT_EQ(table[0].label, QString::fromUtf8("简体中文"));
    EXPECT_EQ(table[8].label, "Turkish");
    EXPECT_EQ(table[13].label, QString::fromUtf8("Português (Brasil)"));
    EXPECT_EQ(w.widget->windowTitle(), "System Setting");
}

TEST(SettingsWindow, SameLanguageDoesNothingOtherIsStoredAndAsksToRestart)
{
    // Stored and running language start out equal, so any difference later comes from the test's
    // own choices.
    IniManager::SetCommonConfigIniValue("/LANGUAGE/userlang", "ja");
    Window w("ja", LANG_JA);
    auto* combo = w.Child<QComboBox>("language_combo_box");
    EXPECT_EQ(combo->currentIndex(), 7);
    // Setting the row while the window is built must not pass for a choice by the user: no event,
    // no question, nothing stored.
    EXPECT_TRUE(w.events.empty());
    EXPECT_TRUE(w.PopUps().isEmpty());
    EXPECT_EQ(StoredLanguage(), "ja");

    combo->setCurrentIndex(8);
    EXPECT_EQ(StoredLanguage(), "tr");
    ASSERT_EQ(w.PopUps().size(), 1);
    ClearCachePopWidget* pop = w.PopUps()[0];
    EXPECT_EQ(pop->Kind(), ClearCachePopWidget::kLanguage);
    EXPECT_TRUE(pop->isVisible());
    // Modal to its window, so the tray menu stays reachable.
    EXPECT_EQ(pop->windowModality(), Qt::WindowModal);
    // The choice is logged when it is made, before the user has answered the question.
    EXPECT_EQ(w.events, (std::vector<Event>{{9007, 0, 4242, "tr"}}));

    // Later: the window stays, the language in use stays, the stored one too.
    QSignalSpy restart(MainCommonBridge::GetInstance(), &MainCommonBridge::SetNeedRestartSignal);
    pop->findChild<QPushButton*>("LanguageNoBtn")->click();
    EXPECT_FALSE(pop->isVisible());
    EXPECT_TRUE(w.widget->isVisible());
    EXPECT_FALSE(w.widget->RestartFlag());
    EXPECT_EQ(StoredLanguage(), "tr");

    // Back to the language in use: no question, no event, and the next start
    // keeps it. Then another one, and restart now.
    combo->setCurrentIndex(7);
    // Still the one dismissed pop-up, and still the one event from choosing Turkish.
    EXPECT_EQ(w.PopUps().size(), 1);
    EXPECT_EQ(w.events.size(), 1u);
    EXPECT_EQ(StoredLanguage(), "ja");
    combo->setCurrentIndex(3);
    EXPECT_EQ(StoredLanguage(), "En");
    // The dismissed pop-up is still a child, so the new one is the second in the list.
    ASSERT_EQ(w.PopUps().size(), 2);
    QSignalSpy closed(w.widget.data(), &SystemConfigurationWidget::CloseSysConfitMask);
    w.PopUps()[1]->findChild<QPushButton*>("LanguageYesBtn")->click();
    EXPECT_EQ(closed.count(), 1);
    // This spy has been listening since before "later" was clicked, so a count of one also proves
    // that the first answer asked for no restart.
    EXPECT_EQ(restart.count(), 1);
    EXPECT_TRUE(testsupport::WaitFor([&] { return w.widget.isNull(); }, 3000));
    // The window is gone by now, but the counter belongs to the helper and can still be read.
    EXPECT_EQ(w.eyeChecks, 1);
}

TEST(SettingsWindow, LanguageRowByCodeAndStudyCentre)
{
    {
        // A code outside the table leaves the first row; choosing another
        // row still stores that row's code.
        Window w("xx", LANG_EN);
        auto* combo = w.Child<QComboBox>("language_combo_box");
        EXPECT_EQ(combo->currentIndex(), 0);
        combo->setCurrentIndex(13);
        EXPECT_EQ(StoredLanguage(), "pt-BR");
    }
    {
        // Opening shows the language in use and never rewrites a choice made
        // earlier in this run.
        IniManager::SetCommonConfigIniValue("/LANGUAGE/userlang", "ko");
        Window w("ja", LANG_JA);
        EXPECT_EQ(w.Child<QComboBox>("language_combo_box")->currentIndex(), 7);
        EXPECT_EQ(StoredLanguage(), "ko");
    }
    {
        Window w("En", LANG_EN, 0, true);
        // Null means not built at all, unlike rows that exist but are hidden. The cache row must
        // still be there.
        EXPECT_EQ(w.Child("language_widget"), nullptr);
        EXPECT_EQ(w.Child("line_8"), nullptr);
        EXPECT_NE(w.Child("CacheWidget"), nullptr);
    }
}

TEST(SettingsWindow, AutoStartEntryWrittenAndRemoved)
{
    ConfigHome home;
    const QString launcher = AppPaths::ProgramDir() + "/QZClient";
    {
        Window w;
        auto* check = w.Child<QCheckBox>("AutoStartCheck");
        EXPECT_FALSE(check->isChecked());
        EXPECT_FALSE(QFile::exists(home.EntryPath()));
        EXPECT_TRUE(w.events.empty());

        check->click();
        // Written by the disk writer, not by the click.
        ASSERT_TRUE(testsupport::WaitFor([&] { return QFile::exists(home.EntryPath()); }, 10000));
        // The file can exist before its content is complete, so the writer's queue is emptied
        // before the text is read.
        ASSERT_TRUE(diskqueue::Drain(10000));
        const QString text = ReadFile(home.EntryPath());
        EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
        EXPECT_TRUE(text.contains("\nType=Application\n"));
        EXPECT_TRUE(text.contains("\nName=Tavloqz\n"));
        // The launcher path is compared in its quoted form, as the entry stores it.
        EXPECT_EQ(autostart::ExecOf(text), autostart::QuoteExec(launcher));
        EXPECT_TRUE(autostart::IsOn());
        EXPECT_EQ(w.events, (std::vector<Event>{{9007, 2, 4242, ""}}));

        check->click();
        ASSERT_TRUE(diskqueue::Drain(10000));
        EXPECT_FALSE(QFile::exists(home.EntryPath()));
        // Switching off adds no event; the one entry is still that of switching on.
        EXPECT_EQ(w.events.size(), 1u);
        // Switched on and off at once: the writer keeps the order.
        check->click();
        check->click();
        ASSERT_TRUE(diskqueue::Drain(10000));
        EXPECT_FALSE(QFile::exists(home.EntryPath()));
        EXPECT_FALSE(check->isChecked());
    }
    {
        // An entry that cannot be written (a folder holds its name): the
        // box goes back off rather than showing it on.
        ASSERT_TRUE(QDir().mkpath(home.EntryPath()));
        Window w;
        auto* check = w.Child<QCheckBox>("AutoStartCheck");
        // The click itself succeeds. The failure is known only after the writer has tried, so the
        // box is given time to go back.
        check->click();
        EXPECT_TRUE(testsupport::WaitFor([&] { return !check->isChecked(); }, 10000));
        // The folder has to go, or the blocks below could not write a file under that name.
        ASSERT_TRUE(QDir(home.EntryPath()).removeRecursively());
    }
    {
        // An entry of another program under our name shows off and stays.
        ASSERT_TRUE(WriteFile(home.EntryPath(), "[Desktop Entry]\nType=Application\nExec=/usr/bin/other\n"));
        Window w;
        EXPECT_FALSE(w.Child<QCheckBox>("AutoStartCheck")->isChecked());
        EXPECT_TRUE(ReadFile(home.EntryPath()).contains("/usr/bin/other"));
        EXPECT_TRUE(w.events.empty());
    }
    {
        // Ours, but switched off in the desktop's settings: shown off and
        // left as the user set it.
        const QByteArray off = "[Desktop Entry]\nExec=/opt/old/QZClient\nX-GNOME-Autostart-enabled=false\n";
        ASSERT_TRUE(WriteFile(home.EntryPath(), off));
        Window w;
        EXPECT_FALSE(w.Child<QCheckBox>("AutoStartCheck")->isChecked());
        // Compared as a whole, so that even a rewrite with the same meaning would be noticed.
        EXPECT_EQ(ReadFile(home.EntryPath()).toUtf8(), off);
    }
    {
        // Ours from an older installation: on, and rewritten for this one.
        ASSERT_TRUE(WriteFile(home.EntryPath(), "[Desktop Entry]\nExec=/opt/old/QZClient\n"));
        Window w;
        // The entry counts as this program's although its folder is another: /opt/old/QZClient is
        // accepted, while /usr/bin/other was not.
        EXPECT_TRUE(w.Child<QCheckBox>("AutoStartCheck")->isChecked());
        ASSERT_TRUE(diskqueue::Drain(10000));
        EXPECT_EQ(autostart::ExecOf(ReadFile(home.EntryPath())), autostart::QuoteExec(launcher));
        // The rewrite is logged like switching on, although nobody clicked.
        EXPECT_EQ(w.events, (std::vector<Event>{{9007, 2, 4242, ""}}));
    }
}

TEST(AutoStartEntry, ExecQuotingAndReading)
{
    const struct
    {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/opt/tavlo/QZClient", R"("/opt/tavlo/QZClient")"},
        {"/home/a b/QZClient", R"("/home/a b/QZClient")"},
        {"/x/$HOME/`id`/QZClient", R"("/x/\\$HOME/\\`id\\`/QZClient")"},
        {R"(/x/"q"\b/100%/QZClient)", R"("/x/\\"q\\"\\\\b/100%%/QZClient")"},
    };
    // Two layers of escaping apply. Inside the quotes a "$" becomes "\$", and the entry's string
    // rule then doubles the backslash, giving "\\$". A single backslash goes to two and then to
    // four, and "%" is doubled.
    for (const auto& c : cases) {
        EXPECT_EQ(autostart::QuoteExec(QString::fromUtf8(c.path)), QString::fromUtf8(c.exec)) << c.path;
    }
    // Only the [Desktop Entry] group counts, the key must match whole, and spaces around the key
    // and value are dropped. That leaves "yes", not the "no" of another group or of ExecX.
    EXPECT_EQ(autostart::ExecOf("[Other]\nExec=no\n[Desktop Entry]\nExecX=no\nExec = yes \n"), "yes");
    EXPECT_EQ(autostart::ExecOf("Exec=outside a group\n"), "");
    EXPECT_TRUE(autostart::DisabledIn("[Desktop Entry]\nHidden=true\n"));
    EXPECT_TRUE(autostart::DisabledIn("[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n"));
    // Hidden=true stands in the group [X] here, so it does not switch the entry off.
    EXPECT_FALSE(
        autostart::DisabledIn("[Desktop Entry]\nX-GNOME-Autostart-enabled=true\n[X]\nHidden=true\n"));

    ConfigHome home;
    // A line break in the path would add a second Exec line to the entry. The call refuses at
    // once, and the queue is emptied to show that no write was left in it.
    EXPECT_FALSE(autostart::Write("/opt/x\nExec=/bin/evil"));
    ASSERT_TRUE(diskqueue::Drain(10000));
    EXPECT_FALSE(QFile::exists(home.EntryPath()));
    QObject context;
    bool removed = false;
    // Nothing is there to remove, and that still reports success. The answer comes later, so it is
    // waited for.
    autostart::Remove(&context, [&removed](bool ok, const QString&) { removed = ok; });
    EXPECT_TRUE(testsupport::WaitFor([&] { return removed; }, 10000));
}

// A large cache takes long to walk: the window opens (and goes) at once,
// the size follows from a pool thread.
TEST(SettingsWindow, CacheSizeIsWalkedOffTheWindowsThread)
{
    clienttest::InstallEnglish();
    // Holds the walk back until the test releases it, so the label is certain to be still empty
    // when it is first checked.
    testsupport::Semaphore walk;
    std::atomic<QThread*> walker{nullptr};
    SystemConfigurationWidget::Environment env;
    env.lang = "En";
    env.langType = LANG_EN;
    env.eyeMode = [] { return 0; };
    env.cacheSizeText = [&](const QString& byteWord) {
        // Noted before the wait, so the thread is known by the time any size can show.
        walker = QThread::currentThread();
        walk.acquire();
        // The unit word is passed in by the window; with the English text the result is "7Byte".
        return QStringLiteral("7") + byteWord;
    };
    {
        SystemConfigurationWidget widget(nullptr, env);
        auto* label = widget.findChild<QLabel*>("CacheSizeLabel");
        EXPECT_EQ(label->text(), QString());
        walk.release();
        EXPECT_TRUE(testsupport::WaitFor([&]() { return label->text() == "7Byte"; }));
        EXPECT_NE(walker.load(), QThread::currentThread());
    }
    // A window gone before its walk ended gets no answer.
    {
        // Destroyed at once, while its walk is still held back by the semaphore or has not even
        // begun.
        SystemConfigurationWidget widget(nullptr, env);
    }
    walk.release();
    // The walk uses the semaphore and the thread pointer of this function, so it must have ended
    // before they go out of scope.
    EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(5000));
    // An answer still in the queue would be delivered here, in this test, rather than in a later
    // one.
    QCoreApplication::processEvents();
}

TEST(SettingsWindow, CacheSizeAtTheLimitsAndTheClearButton)
{
    const QString product = cache::ProductFolder();
    // Course and Cache give 1000 + 24 = 1024 bytes. The 5000 bytes in Course1 must not be counted,
    // or 6024 would show.
    ASSERT_TRUE(WriteFile(product + "/Course/a", QByteArray(1000, 'x')));
    ASSERT_TRUE(WriteFile(product + "/Cache/b/c", QByteArray(24, 'x')));
    ASSERT_TRUE(WriteFile(product + "/Course1/d", QByteArray(5000, 'x')));
    // The size arrives after the window has opened, so the text is waited for.
    auto sizeShown = [](const Window& w, const QString& text) {
        return testsupport::WaitFor([&]() { return w.Child<QLabel>("CacheSizeLabel")->text() == text; });
    };
    {
        Window w;
        // Exactly 1024 is still shown in bytes; kilobytes begin above it.
        EXPECT_TRUE(sizeShown(w, "1024Byte"));
    }
    // With the 24 bytes in Cache this makes 1048576, which is 1024 times 1024. At exactly that
    // size the text is still in kilobytes.
    ASSERT_TRUE(WriteFile(product + "/Course/a", QByteArray(1048576 - 24, 'x')));
    // The first window has its size already, so a new one is opened to measure the changed folder.
    Window w;
    EXPECT_TRUE(sizeShown(w, "1024.00KB"));

    w.Child<QPushButton>("CacheBtn")->click();
    ASSERT_EQ(w.PopUps().size(), 1);
    ClearCachePopWidget* pop = w.PopUps()[0];
    EXPECT_EQ(pop->Kind(), ClearCachePopWidget::kCache);
    EXPECT_EQ(w.events, (std::vector<Event>{{9007, 9, 4242, ""}}));

    // The whole road: clean, finish, close, restart request on the bridge.
    QSignalSpy restart(MainCommonBridge::GetInstance(), &MainCommonBridge::SetNeedRestartSignal);
    pop->findChild<QPushButton*>("ClearYesBtn")->click();
    // The pop-up shows the size that the window had worked out.
    EXPECT_EQ(pop->findChild<QLabel*>("ClearLoadingSize")->text(), "1024.00KB");
    // Nobody closes the window here: it goes by itself when cleaning has finished.
    ASSERT_TRUE(testsupport::WaitFor([&] { return w.widget.isNull(); }, 8000));
    EXPECT_EQ(restart.count(), 1);
    EXPECT_FALSE(QFile::exists(product + "/Course/a"));
    EXPECT_FALSE(QFile::exists(product + "/Course1/d"));
    // Measuring and cleaning cover different folders. Course1 was removed without being counted,
    // and Cache was counted but is kept, so the size shown is not the amount freed.
    EXPECT_TRUE(QFile::exists(product + "/Cache/b/c"));
}

TEST(SettingsWindow, HiddenRowsAndGpuAskForARestart)
{
    Window w;
    // These rows are built but not shown, so their controls can still be found and clicked.
    EXPECT_FALSE(w.Child("GpuWidget")->isVisible());
    EXPECT_FALSE(w.Child("ShowVedioWidget")->isVisible());
    EXPECT_EQ(w.Child("GpuWidget")->height(), 190);
    auto* open = w.Child<QRadioButton>("GpuOpenRadio");
    auto* close = w.Child<QRadioButton>("GpuCloseRadio");
    // Neither button is set at the start, so the window does not claim a choice that was never
    // made.
    EXPECT_FALSE(open->isChecked() || close->isChecked());
    close->click();
    // The default of -1 tells a stored 0 from a missing key.
    EXPECT_EQ(IniManager::GetSubConfigIniIntValue("/CefGpu/enabel", -1), 0);
    ASSERT_EQ(w.PopUps().size(), 1);
    EXPECT_EQ(w.PopUps()[0]->Kind(), ClearCachePopWidget::kGpu);
    EXPECT_TRUE(w.events.empty());
}

// The mirror row's toggles are the animated switch: set from the settings
// without a write, and a click writes only once its slide has finished.
TEST(SettingsWindow, MirrorSettingsThatAreNotNumbersReadAsOff)
{
    // Any whole number other than 0 means on, even -1. Text that is not entirely a number means
    // off, so "1x" is not read as 1.
    const struct
    {
        const char* value;
        bool on;
    } cases[] = {{"1", true},    {"7", true}, {"-1", true}, {"0", false},
                 {"abc", false}, {"", false}, {"1x", false}};
    const auto on = [](MirrorCustomButton* toggle) {
        return toggle != nullptr && toggle->StatusValue() == MirrorCustomButton::kOn;
    };
    for (const auto& c : cases) {
        IniManager::SetSubConfigIniValue("/MirrorSetting/hormode", c.value);
        IniManager::SetSubConfigIniValue("/MirrorSetting/vermode", c.value);
        Window w;
        ASSERT_NE(w.Child<MirrorCustomButton>("hor_btn_obj"), nullptr);
        EXPECT_EQ(w.Child<MirrorCustomButton>("hor_btn_obj")->size(), QSize(55, 30));
        EXPECT_EQ(on(w.Child<MirrorCustomButton>("hor_btn_obj")), c.on) << c.value;
        EXPECT_EQ(on(w.Child<MirrorCustomButton>("ver_btn_obj")), c.on) << c.value;
    }
    // Reading wrote nothing back; a click writes its own key only, once
    // the knob has slid across.
    QString value;
    IniManager::GetSubConfigIniValue("/MirrorSetting/hormode", "absent", value);
    // "1x" is the last value of the table. Had a window stored what it understood, a plain number
    // would stand here.
    EXPECT_EQ(value, "1x");
    Window w;
    auto* toggle = w.Child<MirrorCustomButton>("ver_btn_obj");
    QSignalSpy slid(toggle, &MirrorCustomButton::emitStatus);
    QTest::mouseClick(toggle, Qt::LeftButton);
    // Straight after the click the key still holds "1x". It exists, so the default -1 does not
    // apply, and as text that is no number it reads as 0.
    EXPECT_EQ(IniManager::GetSubConfigIniIntValue("/MirrorSetting/vermode", -1), 0);
    // The spy was made before the click, so the end of the slide cannot be missed.
    ASSERT_TRUE(slid.wait(testsupport::Patience(5000)));
    EXPECT_TRUE(on(toggle));
    EXPECT_EQ(IniManager::GetSubConfigIniIntValue("/MirrorSetting/vermode", -1), 1);
    // The other toggle's key must still hold its old text after this one was written.
    IniManager::GetSubConfigIniValue("/MirrorSetting/hormode", "absent", value);
    EXPECT_EQ(value, "1x");
}

TEST(SettingsWindow, ReminderToneSwitchesOffAndOn)
{
    ConfigManager* config = ConfigManager::GetInstance();
    // The configuration object outlives single tests, so the tone is switched on here rather than
    // assumed to be.
    config->setIs_play_subscribe_course_audio(true);
    Window w;
    auto* tone = w.Child<QRadioButton>("ExitRadio");
    EXPECT_TRUE(tone->isChecked());
    // One button does both: a click while it is checked switches the tone off, the next one on
    // again. The running value and the stored one have to change together.
    tone->click();
    EXPECT_FALSE(config->getIs_play_subscribe_course_audio());
    EXPECT_EQ(IniManager::GetSubConfigIniIntValue("/SubscribeCourse/audioPlay", -1), 0);
    tone->click();
    EXPECT_TRUE(config->getIs_play_subscribe_course_audio());
    EXPECT_EQ(IniManager::GetSubConfigIniIntValue("/SubscribeCourse/audioPlay", -1), 1);
}

TEST(SettingsWindow, EyeRowByModeAndItsButtons)
{
    // Modes 0 and 1 hide the row, and neither button is checked then. Mode 2 shows it with off
    // checked, mode 3 with on checked.
    const struct
    {
        int mode;
        bool shown;
        bool onChecked;
        bool offChecked;
    } cases[] = {
        {0, false, false, false}, {1, false, false, false}, {2, true, false, true}, {3, true, true, false}};
    for (const auto& c : cases) {
        Window w("En", LANG_EN, c.mode);
        EXPECT_EQ(w.Child("ProtectEyeWidget")->isVisible(), c.shown) << c.mode;
        EXPECT_EQ(w.Child("line_4")->isVisible(), c.shown) << c.mode;
        EXPECT_EQ(w.Child<QAbstractButton>("ProtectEyeOpenW")->isChecked(), c.onChecked) << c.mode;
        EXPECT_EQ(w.Child<QAbstractButton>("ProtectEyeCloseW")->isChecked(), c.offChecked) << c.mode;
    }
    // The mode is a fixed answer of the test environment, so the clicks change only what is
    // recorded.
    Window w("En", LANG_EN, 2);
    w.Child<QAbstractButton>("ProtectEyeOpenW")->click();
    w.Child<QAbstractButton>("ProtectEyeCloseW")->click();
    EXPECT_EQ(w.eyeSwitches, (QList<bool>{true, false}));
    // Switching on is logged as action 2 and switching off as action 3, under a different event
    // number from the other settings.
    EXPECT_EQ(w.events, (std::vector<Event>{{9002, 2, 4242, ""}, {9002, 3, 4242, ""}}));
    // Deleted by hand to show that the eye check comes with the window's end even without a click
    // on close. The guard is null afterwards, so the helper does not delete it again.
    delete w.widget.data();
    EXPECT_EQ(w.eyeChecks, 1);
}

TEST(SettingsWindow, SlotsWithoutControls)
{
    Window w;
    QSignalSpy mirror(MainCommonBridge::GetInstance(), &MainCommonBridge::ChangeMirrorModeSignal);
    // The slots are called directly, and the spy shows that the bridge is told at once.
    w.widget->OnMirrorRadioBtnSlot();
    w.widget->OnNoMirrorRadioBtnSlot();
    ASSERT_EQ(mirror.count(), 2);
    EXPECT_TRUE(mirror[0][0].toBool());
    EXPECT_FALSE(mirror[1][0].toBool());
    // Both slots write the same key, so the later call decides what is stored.
    EXPECT_EQ(IniManager::GetSubConfigIniIntValue("/MirrorSetting/mode", -1), 0);

    w.widget->OnOnlyMinRadioBtnSlot();
    EXPECT_EQ(IniManager::GetSubConfigIniIntValue("/CLOSE_QZ/QuitOption", -1), 2);
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
    w.widget->OnExitRadioBtnSlot();
    EXPECT_EQ(IniManager::GetSubConfigIniIntValue("/CLOSE_QZ/QuitOption", -1), 1);
    // This flag belongs to the whole application. The order of the two calls leaves it on for the
    // tests that follow.
    EXPECT_TRUE(QApplication::quitOnLastWindowClosed());

    w.widget->OnCnLanguageRadioBtnSlot();
    EXPECT_EQ(StoredLanguage(), "Cn");
    w.widget->OnRealTimeLightOffBtnSlot();
    EXPECT_EQ(IniManager::GetSubConfigIniIntValue("/FaceBeauty/Enable", -1), 0);
    w.widget->OnAutoLoginCheckSlot(Qt::Checked);
    EXPECT_EQ(IniManager::GetSubConfigIniIntValue("/User/AutoLogin", -1), 1);
    // Seven slot calls leave four entries, so not every slot logs. The language is stored as "Cn"
    // but logged as "CN".
    EXPECT_EQ(w.events,
              (std::vector<Event>{
                  {9007, 5, 4242, ""}, {9007, 4, 4242, ""}, {9007, 0, 4242, "CN"}, {9007, 7, 4242, ""}}));
    // Of all these calls only one puts a question to the user.
    EXPECT_EQ(w.PopUps().size(), 1);
}

TEST(SettingsWindow, SystemMenuOpensItOverTheMainWindow)
{
    // The real default action is taken, so this checks the menu's own wiring and not a
    // replacement.
    auto openSettings = MainSystemMenu::Actions::Defaults().openSettings;
    auto settingsWindows = [] {
        QList<SystemConfigurationWidget*> found;
        // The settings window has no parent widget, so it has to be looked for among the top-level
        // windows.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* settings = qobject_cast<SystemConfigurationWidget*>(top)) {
                found << settings;
            }
        }
        return found;
    };
    // No main window in this test program.
    EXPECT_FALSE(openSettings());
    EXPECT_TRUE(settingsWindows().isEmpty());

    QWidget main;
    // Without a frame the client area is the whole window, so the position and size compared below
    // have no title bar to allow for.
    main.setWindowFlags(Qt::FramelessWindowHint);
    main.setGeometry(30, 40, 800, 600);
    main.show();
    EXPECT_NE(SystemConfigurationWidget::OpenOver(&main), nullptr);
    ASSERT_EQ(settingsWindows().size(), 1);
    QPointer<SystemConfigurationWidget> settings = settingsWindows()[0];
    EXPECT_TRUE(settings->isVisible());
    EXPECT_EQ(settings->parentWidget(), nullptr);
    // Modal over the main window only, so the tray menu stays reachable.
    EXPECT_EQ(settings->windowModality(), Qt::WindowModal);
    // The native window exists only once the widget has been shown, and the next line reads
    // through it.
    ASSERT_NE(settings->windowHandle(), nullptr);
    // The tie to the main window is made between the native windows, as there is no parent widget;
    // modality to one window depends on it.
    EXPECT_EQ(settings->windowHandle()->transientParent(), main.windowHandle());
    // The settings cover the main window exactly, from its top left corner on the screen over its
    // full 800 by 600.
    EXPECT_EQ(settings->geometry(), QRect(main.mapToGlobal(QPoint(0, 0)), QSize(800, 600)));
    settings->findChild<QPushButton*>("CloseBtn")->click();
    // Closed at the top level of the test: its deferred deletion is run here.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(settings.isNull());
}
