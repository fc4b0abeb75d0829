// The cache size text, the clean-up worker (only folders inside the product
// folder), the settings pop-up in its three kinds and the clean-up at start.
#include "config/ConfigManager.h"
#include "config/IniManager.h"
#include "settings/CacheCleanup.h"
#include "settings/ClearCachePopWidget.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <tuple>

namespace {

// Makes the parent folders first, so a test can name a path of any depth. True means that the file
// opened and write took every byte.
bool WriteBytes(const QString& path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(QByteArray(size, 'x')) == size;
}

// Counts hidden entries too, so a leftover .hidden is noticed. A missing folder also gives 0,
// which is why the worker test checks isDir separately.
int EntriesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size();
}

// Gives null when there is no such button, which the restart test uses to show that the cache
// page's button is absent.
QPushButton* Button(QWidget& parent, const char* name)
{
    return parent.findChild<QPushButton*>(QLatin1String(name));
}

// A Qt widget counts as visible only if its ancestors are shown as well, so the pop-up must be
// shown before this is asked. A page that does not exist reads as not shown.
bool Shown(QWidget& parent, const char* name)
{
    QWidget* page = parent.findChild<QWidget*>(QLatin1String(name));
    return page != nullptr && page->isVisible();
}

} // namespace

TEST(CacheSize, TextAtTheLimits)
{
    // The unit changes only above a limit: 1024 stays in bytes and 1025 becomes 1.00KB, while
    // 1048576 is still 1024.00KB. MB is the largest unit, so 6 * 2^40 bytes give 6 * 2^20 MB, a
    // count that also needs more than 32 bits.
    const struct
    {
        quint64 bytes;
        const char* text;
    } cases[] = {
        {0, "0Byte"},           {1024, "1024Byte"},           {1025, "1.00KB"},
        {1048576, "1024.00KB"}, {1048577, "1.00MB"},          {5 * 1048576ULL + 524288, "5.50MB"},
        {1536, "1.50KB"},       {6ULL << 40, "6291456.00MB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cache::SizeText(c.bytes, QStringLiteral("Byte")), QLatin1String(c.text)) << c.bytes;
    }
}

TEST(CacheSize, CountsCourseAndCacheButNotCourse1)
{
    const QString product = cache::ProductFolder();
    ASSERT_TRUE(WriteBytes(product + "/Course/a/lesson.pdf", 1000));
    ASSERT_TRUE(WriteBytes(product + "/Cache/blob", 24));
    ASSERT_TRUE(WriteBytes(product + "/Course1/big", 100000));
    // 1000 + 24 is exactly 1024, the last size shown in bytes. Had Course1 been counted, the text
    // would be 98.66KB. One more byte below crosses the limit.
    EXPECT_EQ(cache::CurrentSizeText("B"), "1024B");
    ASSERT_TRUE(WriteBytes(product + "/Cache/one", 1));
    EXPECT_EQ(cache::CurrentSizeText("B"), "1.00KB");
}

TEST(CacheCleanup, EmptiesOnlyFoldersInsideTheProductFolder)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString product = root.path() + "/Tavlo";
    const QString outside = root.path() + "/outside";
    ASSERT_TRUE(WriteBytes(product + "/Course/x/y/deep.bin", 10));
    ASSERT_TRUE(WriteBytes(product + "/Course/.hidden", 10));
    ASSERT_TRUE(WriteBytes(product + "/Course1/file", 10));
    ASSERT_TRUE(WriteBytes(product + "/Cache/keep", 10));
    ASSERT_TRUE(WriteBytes(outside + "/precious", 10));
    ASSERT_TRUE(WriteBytes(root.path() + "/elsewhere/precious", 10));
    // A link inside the course folder is removed, its target is not followed.
    ASSERT_TRUE(QFile::link(outside, product + "/Course/link"));
    // A course folder that is itself a link to a folder elsewhere.
    ASSERT_TRUE(QFile::link(root.path() + "/elsewhere", product + "/Linked"));

    // Each entry is appended to the product path as it stands. The first two are emptied,
    // "/Linked", "/../outside" and "" are refused, and "/Missing" is passed over without being
    // refused.
    ClearCacheThread worker(product, {"/Course", "/Course1", "/Linked", "/../outside", "", "/Missing"});
    worker.start();
    // The thread must have ended before its results are read and before it goes out of scope,
    // since destroying a running QThread aborts the program.
    ASSERT_TRUE(worker.wait(testsupport::Patience(5000)));

    EXPECT_TRUE(QFileInfo(product + "/Course").isDir());
    EXPECT_EQ(EntriesIn(product + "/Course"), 0);
    EXPECT_TRUE(QFileInfo(product + "/Course1").isDir());
    EXPECT_EQ(EntriesIn(product + "/Course1"), 0);
    EXPECT_TRUE(QFile::exists(product + "/Cache/keep"));
    EXPECT_TRUE(QFile::exists(outside + "/precious"));
    EXPECT_TRUE(QFile::exists(root.path() + "/elsewhere/precious"));
    // The product folder itself ("") is not inside it either.
    EXPECT_EQ(worker.Refused(), QStringList({product + "/Linked", product + "/../outside", product}));
    // Course, Course1, Cache and the link Linked remain, so the worker neither removed the folders
    // themselves nor created Missing.
    EXPECT_EQ(EntriesIn(product), 4);
}

TEST(CacheCleanup, InsideIsDecidedOnResolvedPaths)
{
    QTemporaryDir root;
    const QString product = root.path() + "/Tavlo";
    ASSERT_TRUE(QDir().mkpath(product + "/Course"));
    ASSERT_TRUE(QDir().mkpath(root.path() + "/TavloOther"));
    EXPECT_TRUE(cache::IsInside(product + "/Course", product));
    EXPECT_TRUE(cache::IsInside(product + "/./Course", product));
    // Inside is strict: a folder does not contain itself, otherwise an empty entry would wipe the
    // whole product folder.
    EXPECT_FALSE(cache::IsInside(product, product));
    // TavloOther begins with the same text as Tavlo, so a comparison without the path separator
    // would wrongly accept it.
    EXPECT_FALSE(cache::IsInside(root.path() + "/TavloOther", product));
    // The text starts with the product path, but the two steps up lead to its parent.
    EXPECT_FALSE(cache::IsInside(product + "/Course/../..", product));
    // A container that does not exist holds nothing. Qt resolves such a path to an empty string,
    // which a bare prefix comparison would match with anything.
    EXPECT_FALSE(cache::IsInside(product + "/Course", root.path() + "/missing"));
}

TEST(ClearCachePop, TurkishWidensTheYesButton)
{
    for (const auto& [langType, width, gap] :
         {std::tuple{int(LANG_TR), 130, 30}, std::tuple{int(LANG_EN), 120, 50},
          std::tuple{int(LANG_CN), 120, 50}}) {
        ClearCachePopWidget pop(nullptr, ClearCachePopWidget::kCache, "1.00KB", langType);
        pop.show();
        QPushButton* yes = Button(pop, "ClearYesBtn");
        QPushButton* no = Button(pop, "ClearNoBtn");
        ASSERT_TRUE(yes && no);
        EXPECT_EQ(yes->width(), width) << langType;
        EXPECT_EQ(no->width(), 120) << langType;
        // The gap runs from the right edge of No to the left edge of Yes. In Turkish, Yes is 10
        // wider and the gap 20 narrower, so the row takes 120 + 30 + 130 = 280 instead of 290, in
        // a box of unchanged size.
        EXPECT_EQ(yes->x() - (no->x() + no->width()), gap) << langType;
        EXPECT_EQ(pop.size(), QSize(314, 129));
    }
}

TEST(ClearCachePop, RestartQuestionSignalsOnlyOnYes)
{
    for (int kind : {int(ClearCachePopWidget::kLanguage), int(ClearCachePopWidget::kGpu)}) {
        for (bool yes : {true, false}) {
            ClearCachePopWidget pop(nullptr, kind, QString(), LANG_EN);
            // The spy has to exist before the click, because the count is checked right after it
            // without running the event loop.
            QSignalSpy exit(&pop, &ClearCachePopWidget::ClearCachePopWidgetExit);
            pop.show();
            EXPECT_TRUE(Shown(pop, "RestartPage"));
            // The restart kinds do not build the cache page's buttons at all, rather than hiding
            // them.
            EXPECT_EQ(Button(pop, "ClearYesBtn"), nullptr);
            Button(pop, yes ? "LanguageYesBtn" : "LanguageNoBtn")->click();
            EXPECT_FALSE(pop.isVisible());
            EXPECT_EQ(exit.count(), yes ? 1 : 0) << kind;
        }
    }
}

TEST(ClearCachePop, NoClearsNothing)
{
    const QString product = cache::ProductFolder();
    ASSERT_TRUE(WriteBytes(product + "/Course/a", 10));
    // Starts from a known 0, so the check at the end shows that No left the mark alone. Its
    // default of -1 would reveal a missing key.
    IniManager::SetSubConfigIniValue("/CLOSE_QZ/CacheClean", "0");
    ClearCachePopWidget pop(nullptr, ClearCachePopWidget::kCache, "10Byte", LANG_EN);
    QSignalSpy exit(&pop, &ClearCachePopWidget::ClearCachePopWidgetExit);
    pop.show();
    Button(pop, "ClearNoBtn")->click();
    EXPECT_FALSE(pop.isVisible());
    // No worker was made, so nothing can be deleted later either.
    EXPECT_EQ(pop.Worker(), nullptr);
    EXPECT_EQ(exit.count(), 0);
    EXPECT_TRUE(QFile::exists(product + "/Course/a"));
    EXPECT_EQ(IniManager::GetSubConfigIniIntValue("/CLOSE_QZ/CacheClean", -1), 0);
}

TEST(ClearCachePop, YesMarksCleansShowsTheEndForTwoSecondsThenExits)
{
    const QString product = cache::ProductFolder();
    ASSERT_TRUE(WriteBytes(product + "/Course/a/b", 10));
    ASSERT_TRUE(WriteBytes(product + "/Course1/c", 10));
    ASSERT_TRUE(WriteBytes(product + "/Cache/d", 10));
    ClearCachePopWidget pop(nullptr, ClearCachePopWidget::kCache, "20Byte", LANG_EN);
    QSignalSpy exit(&pop, &ClearCachePopWidget::ClearCachePopWidgetExit);
    pop.show();
    EXPECT_TRUE(Shown(pop, "CachePage"));
    EXPECT_FALSE(Shown(pop, "CleaningPage"));

    Button(pop, "ClearYesBtn")->click();
    // The mark is written by the click itself, whatever the worker is doing.
    EXPECT_EQ(IniManager::GetSubConfigIniIntValue("/CLOSE_QZ/CacheClean", 0), 1);
    EXPECT_NE(pop.Worker(), nullptr);
    // The cleaning page repeats the size text given to the constructor.
    EXPECT_EQ(pop.findChild<QLabel*>("ClearLoadingSize")->text(), "20Byte");

    ASSERT_TRUE(testsupport::WaitFor([&] { return Shown(pop, "FinishedPage"); }, 5000));
    QElapsedTimer shown;
    // The clock starts when the wait notices the page, slightly after it appeared. The lower limit
    // below is therefore 1900 ms and not the full 2000.
    shown.start();
    EXPECT_FALSE(Shown(pop, "CleaningPage"));
    EXPECT_EQ(EntriesIn(product + "/Course"), 0);
    EXPECT_EQ(EntriesIn(product + "/Course1"), 0);
    // The worker leaves Cache alone. The mark written by the click is what makes CleanAtStart
    // empty it later.
    EXPECT_TRUE(QFile::exists(product + "/Cache/d"));
    EXPECT_EQ(exit.count(), 0);

    // Waiting on the spy runs the event loop, so the pop-up's timing can go on.
    ASSERT_TRUE(exit.wait(testsupport::Patience(5000)));
    EXPECT_GE(shown.elapsed(), 1900);
    EXPECT_FALSE(pop.isVisible());
    EXPECT_EQ(exit.count(), 1);
}

// A clean-up the disk holds up until the test lets it go.
class HeldCleanup : public ClearCacheThread
{
public:
    explicit HeldCleanup(std::shared_future<void> released) : m_released(std::move(released)) {}

protected:
    void run() override
    {
        // Runs on the worker's own thread, so the test thread stays free. The wait is bounded, so
        // a test that fails before the release cannot hold the worker for good.
        m_released.wait_for(std::chrono::milliseconds(testsupport::Patience(5000)));
        ClearCacheThread::run();
    }

private:
    std::shared_future<void> m_released;
};

// The box's end waits for no clean-up: it goes at once while its worker is
// held, and the worker, let go, still empties the folders and frees itself.
TEST(ClearCachePop, DestroyedWhileCleaningGoesAtOnceAndTheWorkerFreesItself)
{
    const QString product = cache::ProductFolder();
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(WriteBytes(product + QStringLiteral("/Course/%1/f").arg(i), 1));
    }
    std::promise<void> release;
    // A shared future can be copied, so the maker can give one to the worker it builds, which a
    // plain future would not allow.
    ClearCachePopWidget::SetWorkerMakerForTests(
        [released = release.get_future().share()] { return new HeldCleanup(released); });
    auto* pop = new ClearCachePopWidget(nullptr, ClearCachePopWidget::kCache, "3Byte", LANG_EN);
    pop->show();
    Button(*pop, "ClearYesBtn")->click();
    // The click has already made its worker, so the maker can be reset now, before an assertion
    // could leave the test early and pass the held worker on to later tests.
    ClearCachePopWidget::SetWorkerMakerForTests({});
    // QPointer turns null when the object is destroyed, which is how the test sees the worker free
    // itself.
    QPointer<ClearCacheThread> worker = pop->Worker();
    ASSERT_FALSE(worker.isNull());
    QElapsedTimer end;
    end.start();
    delete pop;
    EXPECT_LT(end.elapsed(), 1000) << "the box's end waited for its clean-up";
    // The box is gone but its worker lives, and the three folders 0, 1 and 2 are untouched because
    // the worker is still held.
    ASSERT_FALSE(worker.isNull());
    EXPECT_EQ(EntriesIn(product + "/Course"), 3);
    release.set_value();
    ASSERT_TRUE(testsupport::WaitFor([&] { return worker.isNull(); }, 5000));
    EXPECT_EQ(EntriesIn(product + "/Course"), 0);
}

TEST(CacheAtStart, CleanedOnceByVersionAndOnRequest)
{
    const QString base = cache::ProductFolder();
    // Creates an empty file x in the folder, making the folder if needed, and tells whether it
    // could be opened.
    auto make = [&](const QString& folder) {
        QDir().mkpath(base + folder);
        QFile file(base + folder + QStringLiteral("/x"));
        return file.open(QIODevice::WriteOnly);
    };
    auto has = [&](const QString& folder) { return QFile::exists(base + folder + QStringLiteral("/x")); };
    ASSERT_TRUE(make("/Cache") && make("/Course") && make("/Course1"));
    // Needs a settings store without the current version: the mismatch empties all three folders
    // and stores the version.
    cache::CleanAtStart();
    EXPECT_FALSE(has("/Cache") || has("/Course") || has("/Course1"));
    QString stored;
    IniManager::GetSubConfigIniValue(QStringLiteral("/CEFCACHE/qzversion"), QString(), stored);
    EXPECT_EQ(stored, QStringLiteral("5.2.0.16"));

    ASSERT_TRUE(make("/Cache") && make("/Course"));
    // The stored version now matches and no clean-up is requested, so this start leaves the files
    // in place.
    cache::CleanAtStart();
    EXPECT_TRUE(has("/Cache") && has("/Course"));

    IniManager::SetSubConfigIniValue(QStringLiteral("/CLOSE_QZ/CacheClean"), QStringLiteral("1"));
    // With the version unchanged, the mark alone empties Cache but not Course, which the pop-up's
    // worker empties itself. The mark then goes back to 0, so one request cleans once.
    cache::CleanAtStart();
    EXPECT_FALSE(has("/Cache"));
    EXPECT_TRUE(has("/Course"));
    EXPECT_EQ(IniManager::GetSubConfigIniIntValue(QStringLiteral("/CLOSE_QZ/CacheClean"), -1), 0);
}
