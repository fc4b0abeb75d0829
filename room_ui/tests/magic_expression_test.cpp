// Magic expressions: the catalogue records and their cache paths, the
// emoji model's reading of the catalogue, the popup's pages, the frame
// player's timing and the manager's one-at-a-time and own-choice rules.
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "data/IQZUserSource.h"
#include "helpers/BareRoomDialog.h"
#include "helpers/LogLines.h"
#include "helpers/RoomRecords.h"
#include "room_ui/EmojiModelView.h"
#include "room_ui/MagicManager.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomDialogBase.h"
#include "room_ui/RoomNetTasks.h"
#include "testsupport/TestEnv.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGridLayout>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <minizip/zip.h>
#include <thread>

namespace {

// Text that is no JSON object gives an empty object, so a typing slip in a literal shows up as a
// refused Parse and not as a parse error here.
QJsonObject Object(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

QString Cache()
{
    return MagicExpressionItem::CacheFolder();
}

// A package folder as the unzip leaves it: config.json and img/NN.png.
void WritePackage(const QString& folder, int frames, const QByteArray& config)
{
    // ASSERT leaves this helper only; the caller goes on. Frames already in the folder stay, so
    // writing fewer frames into the same folder does not remove the older ones.
    QDir().mkpath(folder + "/img");
    QFile file(folder + "/config.json");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(config);
    file.close();
    for (int i = 0; i < frames; ++i) {
        QImage frame(40, 30, QImage::Format_ARGB32);
        frame.fill(Qt::red);
        ASSERT_TRUE(frame.save(QStringLiteral("%1/img/%2.png").arg(folder).arg(i, 2, 10, QLatin1Char('0'))));
    }
}

TEST(MagicExpressionItem, CatalogueElements)
{
    struct Row
    {
        const char* json;
        bool ok;
        QString picture;
        QString package;
        QString folder;
    };
    // File names are decoded before use: "a%20b.png" becomes "a b.png". The folder is the package
    // name without its last extension, so "a.b.zip" gives "a.b" and "noext" gives none. A null
    // name is accepted while a missing or numeric zip is refused. The refused names hide a slash
    // (%2F), a backslash (%5C) or ".." (%2E%2E), each of which could lead out of the cache folder.
    const Row rows[] = {
        {R"({"id":"a","zh_name":"z","en_name":"e","pic":"http://h/p/a.png","zip":"http://h/z/a.zip"})", true,
         "a.png", "a.zip", "a"},
        {R"({"id":"a","zh_name":"z","en_name":"e","pic":"http://h/a%20b.png","zip":"http://h/a.b.zip"})",
         true, "a b.png", "a.b.zip", "a.b"},
        // An address naming no file keeps both package fields empty.
        {R"({"id":"a","zh_name":"z","en_name":"e","pic":"http://h/a.png","zip":"http://h/z/"})", true,
         "a.png", "", ""},
        {R"({"id":"a","zh_name":"z","en_name":"e","pic":"http://h/a.png","zip":"http://h/noext"})", true,
         "a.png", "noext", ""},
        {R"({"id":"a","zh_name":null,"en_name":"e","pic":"http://h/a.png","zip":"http://h/a.zip"})", true,
         "a.png", "a.zip", "a"},
        {R"({"id":"a","zh_name":"z","en_name":"e","pic":"http://h/a.png"})", false, "", "", ""},
        {R"({"id":"a","zh_name":"z","en_name":"e","pic":"http://h/a.png","zip":7})", false, "", "", ""},
        {R"({})", false, "", "", ""},
        // Names that are paths once decoded are refused.
        {R"({"id":"a","zh_name":"z","en_name":"e","pic":"http://h/..%2F..%2Fevil.png","zip":"http://h/a.zip"})",
         false, "", "", ""},
        {R"({"id":"a","zh_name":"z","en_name":"e","pic":"http://h/a.png","zip":"http://h/%2E%2E"})", false,
         "", "", ""},
        {R"({"id":"a","zh_name":"z","en_name":"e","pic":"http://h/a.png","zip":"http://h/x%5C..%5Ca.zip"})",
         false, "", "", ""},
    };
    for (const Row& row : rows) {
        MagicExpressionItem item;
        ASSERT_EQ(item.Parse(Object(row.json)), row.ok) << row.json;
        if (!row.ok) {
            continue;
        }
        EXPECT_EQ(item.GetPicture(false), Cache() + row.picture) << row.json;
        // An empty name must stay an empty path. Joined to the cache folder it would name the
        // folder itself.
        EXPECT_EQ(item.GetPackage(false), row.package.isEmpty() ? QString() : Cache() + row.package)
            << row.json;
        EXPECT_EQ(item.GetPackageFolder(), row.folder.isEmpty() ? QString() : Cache() + row.folder)
            << row.json;
    }
}

TEST(MagicExpressionItem, AddTimeForms)
{
    // The value is in Windows file time, 100 ns steps since 1601: milliseconds times 10000, plus
    // the steps between 1601 and 1970. The text is taken as UTC, whatever the machine's time zone.
    const qint64 expected =
        QDateTime(QDate(2024, 3, 5), QTime(9, 3, 0), Qt::UTC).toMSecsSinceEpoch() * 10000 +
        116444736000000000LL;
    struct Row
    {
        const char* time;
        qint64 fileTime;
    };
    // Digits may lack their leading zero, but slashes, month 13 and an empty text give 0. The
    // element itself is still accepted, as the Parse check below requires.
    const Row rows[] = {
        {"2024-3-5 9:3:0", expected},
        {"2024-03-05 09:03:00", expected},
        {"2024/03/05 09:03:00", 0},
        {"2024-13-05 09:03:00", 0},
        {"", 0},
    };
    for (const Row& row : rows) {
        QJsonObject object =
            Object(R"({"id":"a","zh_name":"z","en_name":"e","pic":"http://h/a.png","zip":"x"})");
        object.insert("add_time", row.time);
        MagicExpressionItem item;
        ASSERT_TRUE(item.Parse(object));
        EXPECT_EQ(item.GetAddTime(), row.fileTime) << row.time;
    }
}

TEST(MagicExpressionItem, ListFindsIdsIgnoringCaseAndInsertsInPlace)
{
    MagicExpressionList list;
    for (const char* id : {"A1", "b2", "C3"}) {
        MagicExpressionItem item;
        QJsonObject object =
            Object(R"({"zh_name":"z","en_name":"e","pic":"http://h/a.png","zip":"http://h/a.zip"})");
        object.insert("id", id);
        ASSERT_TRUE(item.Parse(object));
        // An index past the end appends, so 5 keeps the order A1, b2, C3.
        list.Insert(item, 5);
    }
    MagicExpressionItem found;
    ASSERT_TRUE(list.FindById("a1", found));
    EXPECT_EQ(found.GetId(), "A1");
    EXPECT_FALSE(list.FindById("d4", found));
    MagicExpressionItem first;
    // Empty strings pass where a missing field is refused.
    ASSERT_TRUE(first.Parse(Object(R"({"id":"Z","zh_name":"","en_name":"","pic":"","zip":""})")));
    list.Insert(first, 0);
    ASSERT_TRUE(list.At(0, found));
    EXPECT_EQ(found.GetId(), "Z");
    EXPECT_FALSE(list.At(4, found));
}

class FramePlayer : public ::testing::Test
{
protected:
    QTemporaryDir m_dir;

    // Milliseconds from Play to the close signal.
    qint64 PlayFor(FramePlayerWnd& player, int timeoutMs)
    {
        // wait() counts only signals that arrive after it is called. A player that closed from
        // inside Play would be reported as -1, so even an empty package has to close through the
        // event loop.
        QSignalSpy closed(&player, &FramePlayerWnd::signalClosePlayer);
        QElapsedTimer clock;
        clock.start();
        player.Play(m_dir.path());
        return closed.wait(testsupport::Patience(timeoutMs)) ? clock.elapsed() : -1;
    }
};

TEST_F(FramePlayer, TwentyFiveFramesInTwentyFourHundredMs)
{
    // The interval is spread over the gaps between frames, not the frames: 2400 / (25 - 1) = 100
    // ms.
    WritePackage(m_dir.path(), 25, R"({"durationtime":2400})");
    FramePlayerWnd player;
    QSignalSpy closed(&player, &FramePlayerWnd::signalClosePlayer);
    player.Play(m_dir.path());
    EXPECT_EQ(player.FrameCount(), 25);
    EXPECT_EQ(player.IntervalMs(), 100);
    EXPECT_EQ(player.size(), QSize(40, 30));
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(closed.wait(testsupport::Patience(10000)));
    EXPECT_GE(clock.elapsed(), 2400);
    EXPECT_EQ(player.CurrentFrame(), 25);
}

TEST_F(FramePlayer, OneFrameShowsForTheDurationAndEmptyPackagesCloseAtOnce)
{
    // The duration may also come as text. One frame has no gap to divide by, so the interval is
    // the whole 300 ms.
    WritePackage(m_dir.path(), 1, R"({"durationtime":"300"})");
    FramePlayerWnd single;
    EXPECT_GE(PlayFor(single, 5000), 300);
    EXPECT_EQ(single.IntervalMs(), 300);

    // The config.json stays and only the frames go. PlayFor gives -1 if the close signal does not
    // come, so 0 or more means that the player closed.
    QDir(m_dir.path() + "/img").removeRecursively();
    FramePlayerWnd none;
    EXPECT_GE(PlayFor(none, 5000), 0);
    EXPECT_EQ(none.FrameCount(), 0);

    WritePackage(m_dir.path(), 3, R"({"other":1})");
    FramePlayerWnd noDuration;
    EXPECT_GE(PlayFor(noDuration, 5000), 0);
}

TEST(MagicListWindow, SeventeenItemsInThreePages)
{
    QList<MagicListItem> items;
    for (int i = 0; i < 17; ++i) {
        items << MagicListItem{QStringLiteral("id%1").arg(i), "z", "e", "/none.png", QString(), "/none.zip"};
    }
    LogLines log;
    MagicListWindow popup;
    // 17 items at 8 a page make pages of 8, 8 and 1.
    popup.SetMagicList(items);
    EXPECT_EQ(popup.PageCount(), 3);
    const auto pages = popup.findChildren<QPushButton*>(QRegularExpression("^button_page\\d$"));
    EXPECT_EQ(pages.size(), 3);
    auto* grid = popup.findChild<QGridLayout*>("gridLayout");
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->count(), 8);
    // Pages count from 0, so this is the last one, with id16 alone in the first cell. Filling it
    // logs one line, not one for each of the seven empty cells.
    popup.SwitchPage(2);
    EXPECT_EQ(popup.CurrentPage(), 2);
    EXPECT_EQ(grid->count(), 1);
    EXPECT_NE(grid->itemAtPosition(0, 0), nullptr);
    EXPECT_EQ(log.Count("exceed the max index"), 1);
    // The page follows from the position in the list: 16 / 8 = 2 and 7 / 8 = 0. An unknown id
    // gives -1.
    EXPECT_EQ(popup.GetPageOfMagic("id16"), 2);
    EXPECT_EQ(popup.GetPageOfMagic("id7"), 0);
    EXPECT_EQ(popup.GetPageOfMagic("nope"), -1);
    // Files not in the cache yet: the loading label stands in for the button.
    auto* item = popup.findChild<MagicItemWidget*>();
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->findChild<QPushButton*>("button_play_emoji")->isHidden());
}

class UserSource final : public IQZUserSource
{
public:
    const IQZUser* user = nullptr;
    quint64 GetCurrentUserID() const override { return user != nullptr ? user->GetRelId() : 0; }
    const IQZUser* GetQZUser() const override { return user; }
};

class MagicRoom : public ::testing::Test
{
protected:
    // DataProvider outlives the test, and a source set by a test is a local that is gone by now,
    // so the pointer must be cleared before anything asks it again.
    void TearDown() override { DataProvider::GetInstance()->SetUserSource(nullptr); }

    void SetUp() override
    {
        // Set before the context and the model are built. With role style 1 a catalogue brings up
        // the list window; the student test builds the three objects again with 0.
        user.roleStyle = 1;
        context = std::make_unique<TestContext>(&course, &user);
        dialog = std::make_unique<BareRoomDialog>(context.get());
        model = std::make_shared<ModelEmojiBase>(context.get());
    }

    // An expression whose package is unpacked already, or only
    // downloaded (packed, or not a zip at all).
    enum class Package
    {
        Unpacked,
        Packed,
        Broken
    };
    // Holds the folder of the latest AddExpression call, so it has to be copied before the next
    // one.
    QString lastPackageFolder;

    void AddExpression(const QString& id, int frames, int durationMs, Package package = Package::Unpacked)
    {
        QJsonObject object = Object(R"({"zh_name":"z","en_name":"Clap"})");
        object.insert("id", id);
        // Parse takes the cache paths from the file names in these addresses. The files are then
        // written to those paths directly, so nothing has to be downloaded.
        object.insert("pic", "http://127.0.0.1:9/" + id + ".png");
        object.insert("zip", "http://127.0.0.1:9/" + id + ".zip");
        MagicExpressionItem item;
        ASSERT_TRUE(item.Parse(object));
        lastPackageFolder = item.GetPackageFolder();
        const QByteArray config = QByteArray("{\"durationtime\":") + QByteArray::number(durationMs) + "}";
        if (package == Package::Unpacked) {
            WritePackage(item.GetPackageFolder(), frames, config);
        } else {
            // The files are built outside the cache, so the package folder is left for the unpack
            // to make. The temporary folder disappears at the end of this branch, when the zip
            // holds its own copy of the bytes.
            QTemporaryDir made;
            WritePackage(made.path(), frames, config);
            QDir().mkpath(QFileInfo(item.GetPackage(false)).absolutePath());
            if (package == Package::Broken) {
                QFile junk(item.GetPackage(false));
                ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
                junk.write("not a zip");
            } else {
                zipFile zip =
                    zipOpen64(item.GetPackage(false).toLocal8Bit().constData(), APPEND_STATUS_CREATE);
                ASSERT_NE(zip, nullptr);
                QStringList names{"config.json"};
                for (int i = 0; i < frames; ++i) {
                    names << QStringLiteral("img/%1.png").arg(i, 2, 10, QLatin1Char('0'));
                }
                for (const QString& name : names) {
                    QFile file(made.filePath(name));
                    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
                    const QByteArray bytes = file.readAll();
                    zip_fileinfo info{};
                    zipOpenNewFileInZip64(zip, name.toUtf8().constData(), &info, nullptr, 0, nullptr, 0,
                                          nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0);
                    zipWriteInFileInZip(zip, bytes.constData(), unsigned(bytes.size()));
                    zipCloseFileInZip(zip);
                }
                // Writes the directory at the end of the archive; without it the file cannot be
                // opened as a zip.
                zipClose(zip, nullptr);
            }
        }
        QImage(10, 10, QImage::Format_ARGB32).save(item.GetPicture(false));
        // Added to the manager directly, without a catalogue reply.
        model->GetMagicManager()->AddMagicInfo(item);
    }

    void Reply(const QByteArray& body)
    {
        // The slot is called by name and matched by the text of its argument types; if the
        // signature changes this still builds, and the call fails at run time. The direct
        // connection runs the slot before Reply returns, so results can be checked right after it.
        QMetaObject::invokeMethod(model.get(), "slotQueryEmojiListFinished", Qt::DirectConnection,
                                  Q_ARG(unsigned long, REQUEST_EMOJI_LIST), Q_ARG(int, 0),
                                  Q_ARG(QByteArray, body), Q_ARG(QVariant, QVariant()));
    }

    // Members are destroyed from the last to the first: the model goes before the dialog, then the
    // context, then the course and user it was built from. The order of these lines matters.
    TestUser user;
    TestCourse course;
    std::unique_ptr<TestContext> context;
    std::unique_ptr<RoomDialogBase> dialog;
    std::shared_ptr<ModelEmojiBase> model;
};

TEST_F(MagicRoom, UnusableCataloguesChangeNothing)
{
    // Removed first, so that a cache folder existing at the end could only come from one of the
    // replies.
    QDir(Cache()).removeRecursively();
    // The codes 10000 and 1 are accepted in the tests below, so the rows with them fail for their
    // content: no elements, an element without zip, res as an array. The other objects carry code
    // 2 or none.
    const QByteArray replies[] = {
        R"({"code":10000,"res":{"expression":[]}})",
        R"({"code":10000,"res":{"expression":[{"id":"a","zh_name":"z","en_name":"e","pic":"http://h/a.png"}]}})",
        R"({"code":2,"res":{"expression":[{"id":"a","zh_name":"z","en_name":"e","pic":"p","zip":"z"}]}})",
        R"({"res":{"expression":[{"id":"a","zh_name":"z","en_name":"e","pic":"p","zip":"z"}]}})",
        R"({"code":1,"res":[]})",
        "not json",
    };
    for (const QByteArray& reply : replies) {
        Reply(reply);
        EXPECT_EQ(model->GetMagicManager()->GetMagicCount(), 0) << reply.constData();
    }
    EXPECT_FALSE(QDir(Cache()).exists());
    EXPECT_EQ(model->GetMagicManager()->ListWindow(), nullptr);
}

TEST_F(MagicRoom, PackageAddressEndingInSlashIsNotOffered)
{
    LogLines log;
    // The code also counts when it comes as text. Element c is refused because its picture name
    // decodes to "..", which leaves a count of 2. Element a is kept without a package path, so it
    // is counted and logged but has no page.
    Reply(R"({"code":"10000","res":{"expression":[
        {"id":"a","zh_name":"z","en_name":"e","pic":"http://127.0.0.1:9/a.png","zip":"http://127.0.0.1:9/z/"},
        {"id":"b","zh_name":"z","en_name":"e","pic":"http://127.0.0.1:9/b.png","zip":"http://127.0.0.1:9/b.zip"},
        {"id":"c","zh_name":"z","en_name":"e","pic":"http://127.0.0.1:9/%2E%2E","zip":"http://127.0.0.1:9/c.zip"}]}})");
    EXPECT_EQ(model->GetMagicManager()->GetMagicCount(), 2);
    EXPECT_TRUE(QDir(Cache()).exists());
    EXPECT_EQ(log.Count("download url or save path is empty"), 1);
    EXPECT_EQ(log.Count("emoji url is (http://127.0.0.1:9/a.png)"), 1);
    EXPECT_EQ(log.Count("addresses name no plain file"), 1);
    ASSERT_NE(model->GetMagicManager()->ListWindow(), nullptr);
    EXPECT_EQ(model->GetEmojiPage("b"), 0);
    EXPECT_EQ(model->GetEmojiPage("a"), -1);
}

TEST_F(MagicRoom, StudentGetsNoListButPlaysWhatArrives)
{
    user.roleStyle = 0;
    // The old model and dialog read their context as they go: before it is replaced.
    model.reset();
    dialog.reset();
    context = std::make_unique<TestContext>(&course, &user);
    dialog = std::make_unique<BareRoomDialog>(context.get());
    model = std::make_shared<ModelEmojiBase>(context.get());
    Reply(R"({"code":1,"res":{"expression":[
        {"id":"b","zh_name":"z","en_name":"e","pic":"http://127.0.0.1:9/b.png","zip":"http://127.0.0.1:9/b.zip"}]}})");
    // The entry is known and has a page although no window was made: the page lookup does not
    // depend on the popup.
    EXPECT_EQ(model->GetMagicManager()->ListWindow(), nullptr);
    EXPECT_EQ(model->GetEmojiPage("b"), 0);

    AddExpression("S1", 2, 50);
    QSignalSpy started(model->GetMagicManager(), &MagicManager::signalMagicStarted);
    model->OnUserDefineDataNotify(1, user.uid, 1, "S1"); // the own play coming back
    EXPECT_EQ(started.size(), 0);
    model->OnUserDefineDataNotify(1, 77, 2, "S1"); // another key
    EXPECT_EQ(started.size(), 0);
    // Of the three calls, the one with another user's id and key 1 starts a play, and the
    // expression is found whatever the case of its id. The second argument of the signal is false
    // for a received play and true for an own choice.
    model->OnUserDefineDataNotify(1, 77, 1, "s1");
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0][1].toBool(), false);
}

TEST_F(MagicRoom, OnePlayAtATimeAndOnlyTheOwnChoiceIsPosted)
{
    UserSource source;
    source.user = &user;
    DataProvider::GetInstance()->SetUserSource(&source);
    AddExpression("T1", 3, 200);
    AddExpression("T2", 2, 100);
    MagicManager* manager = model->GetMagicManager();
    QSignalSpy started(manager, &MagicManager::signalMagicStarted);
    QSignalSpy chat(RoomBridge::GetInstance(), &RoomBridge::signalSendChatTextImage);

    manager->slotPlayMagic("t1");
    manager->slotPlayMagic("T2"); // dropped: T1 still plays
    // Dropped as well, not queued: after T1 ends the manager is idle, and the count of 2 below
    // comes from the call made then.
    manager->PlayReceivedMagic("T2");
    ASSERT_EQ(started.size(), 1);
    EXPECT_EQ(started[0][0].toString(), "T1");
    ASSERT_EQ(chat.size(), 1);
    EXPECT_EQ(chat[0][0].toString(), "Sent a \"Clap\" emoji");
    // The path is kept to show at the end that choosing T1 again posts the same file and not a new
    // copy.
    const QString copy = chat[0][1].toString();
    EXPECT_TRUE(QFile::exists(copy));

    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager->IsPlaying(); }, testsupport::Patience(5000)));
    manager->PlayReceivedMagic("T2");
    EXPECT_EQ(started.size(), 2);
    EXPECT_EQ(chat.size(), 1); // a received play posts nothing
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager->IsPlaying(); }, testsupport::Patience(5000)));
    manager->slotPlayMagic("T1");
    ASSERT_EQ(chat.size(), 2);
    EXPECT_EQ(chat[1][1].toString(), copy);
}

// A package not yet unpacked is unpacked off the interface thread (each
// file is synced): the choice returns at once and the play starts, and is
// sent, once the package is unpacked; a package that does not unpack plays
// nothing and says so.
TEST_F(MagicRoom, APackedExpressionIsUnpackedOffTheInterfaceThreadThenPlays)
{
    UserSource source;
    source.user = &user;
    DataProvider::GetInstance()->SetUserSource(&source);
    AddExpression("P1", 2, 100, Package::Packed);
    const QString unpackedConfig = lastPackageFolder + "/config.json";
    AddExpression("P2", 2, 100, Package::Broken);
    MagicManager* manager = model->GetMagicManager();
    QSignalSpy started(manager, &MagicManager::signalMagicStarted);
    QSignalSpy chat(RoomBridge::GetInstance(), &RoomBridge::signalSendChatTextImage);
    LogLines log;

    // A package still being unpacked does not block another choice: P1 is accepted although P2 was
    // chosen first.
    manager->slotPlayMagic("P2");
    manager->slotPlayMagic("P1");
    // Its files out, its end not yet handed back: still one play.
    QElapsedTimer clock;
    clock.start();
    // The loop yields and does not process events. The end of the unpack is handed back through
    // the event loop, so it stays pending here, and the second choice of P1 meets an unpack whose
    // play has not started.
    while (!QFile::exists(unpackedConfig) && clock.elapsed() < testsupport::Patience(10000)) {
        std::this_thread::yield();
    }
    ASSERT_TRUE(QFile::exists(unpackedConfig));
    manager->slotPlayMagic("P1"); // while it unpacks: one unpack, one play
    EXPECT_EQ(started.size(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return started.size() == 1; }, testsupport::Patience(10000)));
    EXPECT_EQ(started[0][0].toString(), "P1");
    EXPECT_EQ(started[0][1].toBool(), true);
    EXPECT_EQ(chat.size(), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.Since().filter("cannot unpack").filter("P2").size() == 1; },
                                testsupport::Patience(10000)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager->IsPlaying(); }, testsupport::Patience(5000)));
    EXPECT_EQ(started.size(), 1) << "the broken package played nothing";
}

} // namespace
