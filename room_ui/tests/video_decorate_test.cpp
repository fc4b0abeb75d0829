// The video decorations: the catalogue as the back-end sends it, the
// package folder's pruning, where a dropped sticker lands, which stored
// entries a client applies (and from whom), the items window's layout and
// the sticker button. Real files in the test's HOME, real widgets on the
// offscreen platform, the callback lists raised from other threads.
#include "ZipFixture.h"
#include "bus/CallbackDelegate.h"
#include "config/IniManager.h"
#include "helpers/FakeMediaManager.h"
#include "helpers/NullRoomService.h"
#include "helpers/RoomRecords.h"
#include "imora/ClassStorageRecords.h"
#include "room_ui/DecorateItemsWindow.h"
#include "room_ui/RoomDialogBase.h"
#include "room_ui/VideoDecorate.h"
#include "testsupport/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

constexpr quint64 kTeacherUid = (quint64(1) << 56) | 10001;
constexpr quint64 kStudentUid = 20001;
constexpr quint64 kOtherUid = 20002;

// What the model asks of the room service's decorations, with the thread
// it asked on.
class DecorationService final : public NullRoomService
{
public:
    // One call on the service: what is "reset" or "clear", text is the JSON handed over and stays
    // empty for a clear, and thread is kept only for comparison.
    struct Call
    {
        QString what;
        QString text;
        QThread* thread = nullptr;
    };
    bool resetResult = true;
    std::function<void()> reInit;

    // When set, what the runtime can draw (it draws only the decorations
    // the manager holds); else resetResult.
    std::function<bool(const QString&)> draws;

    // The call is recorded before the verdict is formed, so a refused reset counts too. The test
    // of a refused decoration relies on this: it expects two resets, one refused and one accepted.
    bool RDC_ResetDecorations(const char* data) override
    {
        Record(QStringLiteral("reset"), QString::fromUtf8(data));
        return draws ? draws(QString::fromUtf8(data)) : resetResult;
    }
    bool RDC_ClearAll() override
    {
        Record(QStringLiteral("clear"), QString());
        return true;
    }
    bool RegisterReInitDecoration(std::function<void()> callback) override
    {
        reInit = std::move(callback);
        return true;
    }
    // Returns a copy made under the lock, so a test can walk through it while another thread may
    // still be recording.
    std::vector<Call> Calls()
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_calls;
    }

private:
    // Notes the calling thread, which lets a test prove that drawing is requested on the interface
    // thread even when the runtime reported itself from another one.
    void Record(const QString& what, const QString& text)
    {
        std::lock_guard<std::mutex> guard(m_mutex);
        m_calls.push_back({what, text, QThread::currentThread()});
    }
    std::mutex m_mutex;
    std::vector<Call> m_calls;
};

class ServiceContext final : public RoomContext
{
public:
    ServiceContext(IQZCourse* course, const IQZUser* user, DecorationService* service)
        : RoomContext(course, user, nullptr, nullptr, service)
    {
    }
};

// A tile owner with a real video widget at a place on the screen.
class TileOwner final : public FakeMediaManager
{
public:
    // The size matters to the expectations: a step stores the video's size along with the
    // position, so drops on this tile carry 320 and 180.
    explicit TileOwner(quint64 member) : uid(member) { video.setGeometry(100, 100, 320, 180); }
    quint64 uid = 0;
    QWidget video;
    int clearButtonUpdates = 0;
    quint64 GetMediaUID() override { return uid; }
    QWidget* GetVideoWidget() override { return &video; }
    bool IsVideoWindowVisible() override { return video.isVisible(); }
    // Mapped to the screen, so the rectangle uses the same coordinates as the global point of a
    // mouse release.
    QRect GetVideoGlobalRect() override { return QRect(video.mapToGlobal(QPoint(0, 0)), video.size()); }
    void UpdateDecorateClearButton() override { ++clearButtonUpdates; }
};

// A complete catalogue item; tests remove or overwrite single keys to get a broken one.
QJsonObject Item(qint64 id, const QString& zip)
{
    return {{"id", id}, {"zh_name", "贴"}, {"en_name", "Sticker"}, {"zip_url", zip}};
}

// type is empty for an ordinary group. The tests use "110" for the group whose item the model puts
// on by itself.
QJsonObject Group(qint64 gid, const QJsonArray& items, const QString& type = QString())
{
    return {{"gid", gid}, {"zh_name", "组"}, {"en_name", "Group"}, {"type", type}, {"data", items}};
}

// code is a QJsonValue so that a number and a text can both be tried.
QJsonObject Reply(const QJsonValue& code, const QJsonArray& groups)
{
    return {{"code", code}, {"res", QJsonObject{{"data", groups}}}};
}

// A package folder as the decoration library leaves it.
void MakePackage(const QString& folder, bool withCover = true, const QSize& cover = QSize(80, 40))
{
    // Creating content also creates the package folder above it, so this has to come before the
    // pictures are saved.
    QDir().mkpath(folder + "/content");
    QImage picture(cover, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    picture.save(folder + "/thumbnail.png");
    if (withCover) {
        picture.save(folder + "/cover.png");
    }
    QFile data(folder + "/data.json");
    data.open(QIODevice::WriteOnly);
    // The name in the image list is looked up under content: pic.png here becomes the item's
    // picture path content/pic.png.
    data.write(R"({"single":{"image":["pic.png"]}})");
    picture.save(folder + "/content/pic.png");
}

// The key names the member who wears the stickers, as in videoBeautify_20001. It says nothing
// about who wrote the entry.
QString Storage(quint64 uid)
{
    return QStringLiteral("videoBeautify_%1").arg(uid);
}

// member goes into the key and writer into ownerId, so a test can pair them freely to check whose
// writing is accepted.
KeyValueEx Entry(quint64 member, quint64 writer, const QString& value)
{
    KeyValueEx entry;
    entry.key = Storage(member).toStdWString();
    entry.value = value.toStdWString();
    entry.ownerId = static_cast<int64_t>(writer);
    return entry;
}

// Gives each step its own id and place: 101 at (0,0), 102 at (1,1) and so on. The text therefore
// shows which steps were applied as well as how many; StepsOf(64) is exactly the first 64 steps of
// StepsOf(70).
QString StepsOf(int count)
{
    std::vector<VideoDecorateStep> steps;
    for (int i = 0; i < count; ++i) {
        steps.push_back({1, 101 + i, QPoint(i, i), QSize(320, 180)});
    }
    return ModelVideoDecorate::StepsText(steps);
}

// Holds the course, the user and, after SignIn, one model with its context. The order of the
// members matters: they are destroyed from last to first, so the model goes before the context it
// was built from, and the context before the course and user it points to.
class VideoDecorate : public ::testing::Test
{
protected:
    // Sets the same role on the course and on the user, so the two cannot disagree. Role 1 goes
    // with the teacher's uid; the other roles used here go with the student's.
    void SignIn(quint64 uid, int role)
    {
        // Stored whoever signs in, because a student's model also has to recognise entries written
        // by the teacher.
        course.int64s[30002] = kTeacherUid;
        course.ints[10003] = role;
        user.uid = uid;
        user.roleStyle = role;
        service = new DecorationService();
        context = std::make_unique<ServiceContext>(&course, &user, service);
        model = std::make_shared<ModelVideoDecorate>(context.get());
    }

    TestCourse course;
    TestUser user;
    DecorationService* service = nullptr;
    std::unique_ptr<ServiceContext> context;
    std::shared_ptr<ModelVideoDecorate> model;
};

} // namespace

// ---------------------------------------------------------------- catalogue

TEST_F(VideoDecorate, CatalogueRepliesAcceptedAndRefused)
{
    SignIn(kTeacherUid, 1);
    struct Case
    {
        const char* what;
        QJsonObject reply;
        bool accepted;
    };
    const QJsonArray one{Group(1, {Item(101, "https://127.0.0.1:9/a/star.zip")})};
    // The number 1 and the text "10000" count as success, 0 and 200 do not. A res object without a
    // data list is accepted as a reply with nothing in it, while a res that is no object makes the
    // whole reply invalid.
    const std::vector<Case> cases = {
        {"code 1", Reply(1, one), true},
        {"code 10000 as text", Reply("10000", one), true},
        {"code 0", Reply(0, one), false},
        {"code 200", Reply(200, one), false},
        {"no code", QJsonObject{{"res", QJsonObject{{"data", one}}}}, false},
        {"res no object", QJsonObject{{"code", 1}, {"res", "x"}}, false},
        {"no data array", QJsonObject{{"code", 1}, {"res", QJsonObject{}}}, true},
        {"empty", QJsonObject{}, false},
    };
    for (const Case& c : cases) {
        // A fresh model for each case keeps groups from an accepted reply out of the next one.
        ModelVideoDecorate fresh(context.get());
        QJsonObject reply = c.reply;
        EXPECT_EQ(fresh.JsonParse(reply), c.accepted) << c.what;
    }
    QJsonObject parsed;
    // Text that is no JSON is reported by the return value and leaves the output object empty.
    EXPECT_FALSE(ModelVideoDecorate::Response2Json("not json", parsed));
    EXPECT_TRUE(parsed.isEmpty());
}

TEST_F(VideoDecorate, GroupsAndItemsWithoutTheirKeysAreSkipped)
{
    SignIn(kTeacherUid, 1);
    // Lacks a single key, yet the whole group is dropped, along with the valid item in it.
    QJsonObject noEnglish = Group(2, {Item(201, "https://127.0.0.1:9/b.zip")});
    noEnglish.remove("en_name");
    QJsonObject noZip = Item(102, "x");
    noZip.remove("zip_url");
    QJsonObject stringId = Item(0, "https://127.0.0.1:9/c.zip");
    stringId["id"] = "103";
    // Six items go in and three come out: 101, 103 and 104. 102 has no zip_url, 105 decodes to a
    // name with backslashes around "..", and 106 decodes to "...zip", which has nothing before its
    // first dot.
    const QJsonArray items{Item(101, "https://127.0.0.1:9/p/sticker.new.zip"),
                           noZip,
                           stringId,
                           Item(104, "https://127.0.0.1:9/p/..%2F..%2Fevil.zip"),
                           Item(105, "https://127.0.0.1:9/p/a%5C..%5Cb.zip"),
                           Item(106, "https://127.0.0.1:9/p/%2E%2E.zip")};
    // Of the three entries only the first group survives; the second lacks its English name and
    // the third is plain text.
    QJsonObject reply = Reply(1, {Group(1, items), noEnglish, "no object"});
    ASSERT_TRUE(model->JsonParse(reply));
    const auto& groups = model->GetDecorateDataGroupVec();
    ASSERT_EQ(groups.size(), 1u);
    ASSERT_EQ(groups[0].items.size(), 3u);
    // The base name ends at the first dot, so sticker.new.zip gives sticker, and this is the
    // folder name a package is looked up under.
    EXPECT_EQ(groups[0].items[0].file_base_name, "sticker");
    EXPECT_EQ(groups[0].items[0].file_suffix, "zip");
    // An id sent as the text "103" is read as the number.
    EXPECT_EQ(groups[0].items[1].id, 103);
    // "../../evil.zip" decodes to a plain last name: it stays inside.
    EXPECT_EQ(groups[0].items[2].file_base_name, "evil");
    EXPECT_FALSE(groups[0].items[0].downloaded);
}

TEST_F(VideoDecorate, DownloadedPackagesAndTheAutomaticItem)
{
    SignIn(kTeacherUid, 1);
    // The path must end in a separator, since package names are appended to it directly.
    const QString folder = model->DecorationFolder();
    // The packages have to be on disk before JsonParse, because it decides downloaded and fills in
    // the cover and picture paths while it reads the list.
    MakePackage(folder + "star");
    MakePackage(folder + "crown");
    MakePackage(folder + "nocover", false);
    QJsonObject reply = Reply(1, {Group(1, {Item(101, "https://127.0.0.1:9/star.zip"),
                                            Item(102, "https://127.0.0.1:9/nocover.zip")}),
                                  Group(2, {Item(201, "https://127.0.0.1:9/crown.zip")}, "110")});
    ASSERT_TRUE(model->JsonParse(reply));
    const auto& groups = model->GetDecorateDataGroupVec();
    const BeautifyDataItem& star = groups[0].items[0];
    EXPECT_TRUE(star.downloaded);
    EXPECT_EQ(star.cover_path, QDir(folder + "star").filePath("cover.png"));
    EXPECT_EQ(star.picture_path, QDir(folder + "star").filePath("content/") + "pic.png");
    EXPECT_TRUE(star.type.isEmpty());
    // Without its cover it is downloaded again.
    EXPECT_FALSE(groups[0].items[1].downloaded);
    // Items take over the type of their group. That makes crown the automatic item, while star,
    // from a group without a type, keeps an empty one.
    EXPECT_EQ(groups[1].items[0].type, "110");
    EXPECT_EQ(model->AutoItem().id, 201);

    // A picture name that would leave the package reads as none.
    QFile data(folder + "star/data.json");
    ASSERT_TRUE(data.open(QIODevice::WriteOnly | QIODevice::Truncate));
    data.write(R"({"single":{"image":["../../x.png"]}})");
    data.close();
    EXPECT_TRUE(ModelVideoDecorate::ParseDecorateImgFromData(folder + "star/data.json").isEmpty());
    // A file that is missing gives the same empty answer as a name that is refused, so callers
    // have one case to handle.
    EXPECT_TRUE(ModelVideoDecorate::ParseDecorateImgFromData(folder + "missing.json").isEmpty());
}

TEST_F(VideoDecorate, PruningRemovesOnlyUnnamedPackages)
{
    SignIn(kTeacherUid, 1);
    const QString folder = model->DecorationFolder();
    IDecorationManager& manager = DecorationObjManager::InstanceDecorationManager();
    // No archives yet: false, the folder set all the same.
    EXPECT_FALSE(manager.Init(folder.toStdU16String().c_str()));
    // The only package the catalogue below names, and so the only one that has to survive.
    MakePackage(folder + "sticker");
    MakePackage(folder + "old");
    // Opening the temporary QFile for writing creates an empty file, which is closed again at the
    // end of the statement. Pruning goes by names, so the archive needs no content.
    QFile(folder + "old.zip").open(QIODevice::WriteOnly);
    // Sticker2 merely begins like the named package and Sticker below differs only in case;
    // neither may pass for sticker. This needs a file system that tells upper from lower case.
    MakePackage(folder + "Sticker2");
    // An empty folder, not laid out as a package, but with an archive of the same name beside it;
    // the pair is removed. By contrast photos has no archive and loose.zip has no folder, and both
    // stay.
    QDir().mkpath(folder + "Sticker");
    QFile(folder + "Sticker.zip").open(QIODevice::WriteOnly);
    // Not laid out as a package: somebody else's.
    QDir().mkpath(folder + "photos");
    QFile(folder + "photos/me.png").open(QIODevice::WriteOnly);
    QFile(folder + "loose.zip").open(QIODevice::WriteOnly);

    QJsonObject reply = Reply(1, {Group(1, {Item(101, "https://127.0.0.1:9/sticker.zip")})});
    ASSERT_TRUE(model->JsonParse(reply));
    // Must follow the parse, since the names in the catalogue decide what is kept.
    model->DelUnUseDir();
    EXPECT_TRUE(QDir(folder + "sticker").exists());
    EXPECT_FALSE(QDir(folder + "old").exists());
    EXPECT_FALSE(QFile::exists(folder + "old.zip"));
    EXPECT_FALSE(QDir(folder + "Sticker").exists());
    EXPECT_FALSE(QFile::exists(folder + "Sticker.zip"));
    EXPECT_FALSE(QDir(folder + "Sticker2").exists());
    EXPECT_TRUE(QFile::exists(folder + "photos/me.png"));
    EXPECT_TRUE(QFile::exists(folder + "loose.zip"));
}

// The list reply comes on a thread of the HTTP client's pool: the model
// takes it on its own thread and lays the window out from there.
TEST_F(VideoDecorate, AListReplyFromAnotherThreadReachesTheModelOnItsThread)
{
    SignIn(kTeacherUid, 1);
    model->RegisterObserver();
    const QByteArray body =
        QJsonDocument(Reply(1, {Group(1, {Item(101, "https://127.0.0.1:9/star.zip")})})).toJson();
    // The body is copied into the thread, so the raise shares no data with the test.
    std::thread raiser([body]() {
        CallbackDelegate::GetInstance()->InvokeMultiDelegateCallBack(decorations::kOnResponseList, true,
                                                                     body);
    });
    raiser.join();
    // The raise has returned, yet the model is unchanged: its work is only posted, and this thread
    // has not run its event loop since.
    EXPECT_TRUE(model->GetDecorateDataGroupVec().empty());
    ASSERT_TRUE(testsupport::WaitFor([&]() { return model->GetDecorateDataGroupVec().size() == 1; }));
    model->UnRegisterObserver();

    // Gone before its posted call runs: the call is dropped.
    model->RegisterObserver();
    // Leaves a second call in this thread's queue. The join below makes sure it is there before
    // the model is destroyed.
    std::thread late([body]() {
        CallbackDelegate::GetInstance()->InvokeMultiDelegateCallBack(decorations::kOnResponseList, true,
                                                                     body);
    });
    late.join();
    model->UnRegisterObserver();
    model.reset();
    // Runs the queue with the model gone; the posted call has to notice that and must not touch
    // the destroyed object.
    QCoreApplication::processEvents();
}

// The catalogue as a loopback back-end answers it, with the request lines
// it was asked.
class CatalogueServer final : public QObject
{
public:
    explicit CatalogueServer(QByteArray body) : m_body(std::move(body))
    {
        // The server has no thread of its own. It answers only while the thread that made it waits
        // or processes events.
        connect(&m_server, &QTcpServer::newConnection, this, [this]() {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { Answer(socket); });
            }
        });
    }
    // Port 0 lets the system pick a free port, so Port() is meaningful only after this has
    // succeeded.
    bool Listen() { return m_server.listen(QHostAddress::LocalHost, 0); }
    quint16 Port() const { return m_server.serverPort(); }
    QList<QByteArray> requests;

private:
    // Collects bytes for each socket until the blank line that ends the HTTP header, since
    // readyRead may bring only part of a request. It then notes the request line, sends the whole
    // reply and closes. No request body is read, which suffices for a GET.
    void Answer(QTcpSocket* socket)
    {
        QByteArray& head = m_heads[socket];
        head += socket->readAll();
        if (!head.contains("\r\n\r\n")) {
            return;
        }
        requests << head.left(head.indexOf("\r\n"));
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n"
                      "Content-Length: " +
                      QByteArray::number(m_body.size()) + "\r\n\r\n" + m_body);
        socket->disconnectFromHost();
        // Drops the buffer of this socket. head refers into the hash and must not be used after
        // this.
        m_heads.remove(socket);
    }
    QTcpServer m_server;
    QByteArray m_body;
    QHash<QTcpSocket*, QByteArray> m_heads;
};

// The catalogue is asked for once, after its reply has a receiver and the
// decoration folder is set up, whichever of the two comes last.
TEST_F(VideoDecorate, TheCatalogueIsAskedForOnceWhenItsReceiverAndTheFolderAreReady)
{
    CatalogueServer server(
        QJsonDocument(Reply(1, {Group(1, {Item(101, "https://127.0.0.1:9/star.zip")})})).toJson());
    ASSERT_TRUE(server.Listen());
    IniManager::SetTestmodeIniValue(QStringLiteral("/TestMode/MainApiHost"),
                                    QStringLiteral("127.0.0.1:%1").arg(server.Port()));
    // Needed because the loopback server speaks no TLS.
    IniManager::SetTestmodeIniValue(QStringLiteral("/TestMode/PlainHttp"), QStringLiteral("1"));
    // Covers both orders. With false the receiver registers straight after InitModel, whatever the
    // folder work has reached; with true the test first waits until that work is done.
    for (const bool folderFirst : {false, true}) {
        SignIn(kTeacherUid, 1);
        server.requests.clear();
        // As the room opens a model: its receiver right after it starts.
        model->InitModel();
        if (folderFirst) {
            ASSERT_TRUE(testsupport::WaitFor([&]() { return model->DiskJobs() == 0; }));
            EXPECT_TRUE(server.requests.isEmpty()) << "asked before the reply had a receiver";
        }
        model->RegisterObserver();
        ASSERT_TRUE(testsupport::WaitFor([&]() { return model->GetDecorateDataGroupVec().size() == 1; }))
            << "folder first: " << folderFirst;
        ASSERT_EQ(server.requests.size(), 1) << "folder first: " << folderFirst;
        EXPECT_TRUE(server.requests.front().startsWith("GET /QzConf/getQzVideoDressInfo?"))
            << server.requests.front().constData();
        // Asked again on no later registration.
        model->UnRegisterObserver();
        model->RegisterObserver();
        // Gives a mistaken second request time to go out and arrive, without which the count below
        // would prove nothing.
        ASSERT_TRUE(testsupport::WaitFor([&]() { return model->DiskJobs() == 0; }));
        QCoreApplication::processEvents();
        EXPECT_EQ(server.requests.size(), 1);
        model->UnRegisterObserver();
        model.reset();
    }
    // The settings outlive this test but the server does not, so both are emptied again.
    IniManager::SetTestmodeIniValue(QStringLiteral("/TestMode/MainApiHost"), QString());
    IniManager::SetTestmodeIniValue(QStringLiteral("/TestMode/PlainHttp"), QString());
}

// ---------------------------------------------------------------- placing

TEST_F(VideoDecorate, DropsAreRevisedByTheCoverPicture)
{
    const QString picture = testsupport::TempHome() + "/cover80x40.png";
    QImage image(80, 40, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(picture));
    const QRect video(0, 0, 320, 180);
    struct Case
    {
        QPoint drop;
        QPoint placed;
    };
    // The results fit the drop less a quarter of the cover, here 20 and 10, kept between 0 and the
    // video's size less that same quarter. (100,50) becomes (80,40); (2,3) would turn negative and
    // becomes (0,0); (330,190) would give (310,180) and is held at (300,170).
    for (const Case& c : {Case{{2, 3}, {0, 0}}, Case{{100, 50}, {80, 40}}, Case{{330, 190}, {300, 170}}}) {
        EXPECT_EQ(ModelVideoDecorate::ReviseDecoratePt(c.drop, picture, video), c.placed) << c.drop.x();
    }
    // With no picture, an unreadable one or an empty video rectangle there is nothing to revise
    // by, and the drop is returned as it came.
    EXPECT_EQ(ModelVideoDecorate::ReviseDecoratePt({5, 5}, QString(), video), QPoint(5, 5));
    EXPECT_EQ(ModelVideoDecorate::ReviseDecoratePt({5, 5}, picture + ".missing", video), QPoint(5, 5));
    EXPECT_EQ(ModelVideoDecorate::ReviseDecoratePt({5, 5}, picture, QRect()), QPoint(5, 5));
}

TEST_F(VideoDecorate, ATeachersDropOnAStudentIsStoredAndOnTheOwnVideoAppliedLocally)
{
    SignIn(kTeacherUid, 1);
    QJsonObject reply = Reply(
        1, {Group(7, {Item(101, "https://127.0.0.1:9/star.zip"), Item(102, "https://127.0.0.1:9/heart.zip")}),
            Group(9, {Item(201, "https://127.0.0.1:9/crown.zip")}, "110")});
    ASSERT_TRUE(model->JsonParse(reply));
    TileOwner student(kStudentUid);
    TileOwner teacher(kTeacherUid);
    // Keeps the tiles apart on the screen: the student's covers x 100 to 419 and the teacher's
    // starts at 600, so a point lies on one of them at most.
    teacher.video.setGeometry(600, 100, 640, 360);
    // The model finds the tile under the pointer among the context's managers. Both tiles are
    // locals of this test, so they are taken out again before it ends.
    context->AddMediaManager(&student);
    context->AddMediaManager(&teacher);
    // A tile reports its video as visible only once the widget is shown.
    student.video.show();
    teacher.video.show();

    // Two drops on the student: both steps, the first unchanged.
    const QPoint onStudent = student.GetVideoGlobalRect().topLeft() + QPoint(30, 40);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(0, 0), onStudent, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // The empty picture path switches off the revision by the cover, so the stored position is
    // exactly the drop's offset within the tile, (30,40).
    model->DecorateItemMouseReleaseNotify(&release, 101, QString());
    model->DecorateItemMouseReleaseNotify(&release, 102, QString());
    ASSERT_EQ(model->UserSteps().count(kStudentUid), 1u);
    const auto& steps = model->UserSteps().at(kStudentUid);
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[0].gid, 7);
    EXPECT_EQ(steps[0].id, 101);
    EXPECT_EQ(steps[0].pos, QPoint(30, 40));
    EXPECT_EQ(steps[0].size, QSize(320, 180));
    EXPECT_EQ(steps[1].id, 102);
    // The clear button is refreshed once for each step placed, so it can follow whether the member
    // wears anything.
    EXPECT_EQ(student.clearButtonUpdates, 2);
    // A teacher's drop on a student is not drawn here; it is only kept in that student's steps.
    EXPECT_TRUE(service->Calls().empty());
    // The stored form is a flat array in the order of the drops. x and y lie within the video, and
    // cx and cy are the size the video had at the moment of the drop.
    const QJsonArray stored = QJsonDocument::fromJson(ModelVideoDecorate::StepsText(steps).toUtf8()).array();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].toObject(),
              (QJsonObject{{"gid", 7}, {"id", 101}, {"x", 30}, {"y", 40}, {"cx", 320}, {"cy", 180}}));

    // A drop outside every tile places nothing.
    QMouseEvent outside(QEvent::MouseButtonRelease, QPointF(0, 0), QPoint(5000, 5000), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    model->DecorateItemMouseReleaseNotify(&outside, 101, QString());
    EXPECT_EQ(model->UserSteps().at(kStudentUid).size(), 2u);

    // The automatic item on the teacher's own 640-wide video: top right.
    model->OnAutoDecorateItemUp(QPoint(0, 0), kTeacherUid, 201);
    ASSERT_EQ(model->UserSteps().at(kTeacherUid).size(), 1u);
    // The point passed in, (0,0), is not used as the place. On the 640-wide video the item starts
    // 68 before the right edge, 640 - 572, and 8 below the top.
    EXPECT_EQ(model->UserSteps().at(kTeacherUid)[0].pos, QPoint(572, 8));
    // The teacher's own video is drawn at once, by a single reset that carries the item, unlike
    // the two drops on the student.
    ASSERT_EQ(service->Calls().size(), 1u);
    EXPECT_EQ(service->Calls()[0].what, "reset");
    EXPECT_TRUE(service->Calls()[0].text.contains("\"id\": 201"));
    context->RemoveMediaManager(&student);
    context->RemoveMediaManager(&teacher);
}

// The camera's first frame asks for the automatic item; on a busy machine
// its catalogue or its package may come after that: the item is placed once
// both are there, once.
TEST_F(VideoDecorate, ACameraOpenedBeforeTheAutomaticItemsPackageWearsItOnceThePackageIsThere)
{
    const QByteArray body =
        QJsonDocument(Reply(1, {Group(1, {Item(101, "https://127.0.0.1:9/star.zip")}),
                                Group(2, {Item(201, "https://127.0.0.1:9/crown.zip")}, "110")}))
            .toJson();
    for (const bool catalogueFirst : {true, false}) {
        SCOPED_TRACE(catalogueFirst ? "the package came after the camera"
                                    : "the catalogue came after the camera");
        SignIn(kTeacherUid, 1);
        TileOwner teacher(kTeacherUid);
        teacher.video.setGeometry(600, 100, 640, 360);
        context->AddMediaManager(&teacher);
        teacher.video.show();
        const QString crown = model->DecorationFolder() + "crown";
        // The folder outlives the model, so the package made in the first round has to go before
        // the second one starts.
        QDir(crown).removeRecursively();
        // Counts only the resets that carry item 201, so that other calls on the service do not
        // disturb the result.
        const auto resets = [&]() {
            int count = 0;
            for (const auto& call : service->Calls()) {
                count += call.what == "reset" && call.text.contains("\"id\": 201") ? 1 : 0;
            }
            return count;
        };
        if (catalogueFirst) {
            model->OnResponseList(true, body);
        }
        // The camera asks for the item too early. In the first round the catalogue is in but the
        // package is not; in the second both are absent. The request has to be remembered.
        model->SlotOpenVideo();
        EXPECT_EQ(resets(), 0);
        MakePackage(crown);
        if (catalogueFirst) {
            // In the first round the download report tells the model that the package has come. In
            // the second the package is already on disk when the list arrives, so the list alone
            // has to be enough.
            model->OnDownloadResponse(0, true, QString(), QVariant(qint64(201)));
        } else {
            model->OnResponseList(true, body);
        }
        // The package folder's disk work is done on the pool.
        ASSERT_TRUE(testsupport::WaitFor([&]() { return model->DiskJobs() == 0; }));
        EXPECT_EQ(resets(), 1);
        // A repeated report for the same item must not put it on again, as the remembered request
        // has been used up.
        model->OnDownloadResponse(0, true, QString(), QVariant(qint64(201)));
        ASSERT_TRUE(testsupport::WaitFor([&]() { return model->DiskJobs() == 0; }));
        EXPECT_EQ(resets(), 1) << "placed once";
        context->RemoveMediaManager(&teacher);
        // Torn down by hand in this order, the model before the context it was built from, ahead
        // of the next round's SignIn.
        model.reset();
        context.reset();
    }
}

// A downloaded package is unpacked while the decoration runtime holds the
// manager, unpacking its cache (here: an archive that is a pipe nobody
// writes). The interface thread waits for neither, and the entry the
// runtime could not draw before the package was in is drawn once it is.
TEST_F(VideoDecorate, AnUnpackBehindABusyCacheHoldsNotTheInterfaceAndTheWaitingEntryIsDrawnOnceItIsIn)
{
    SignIn(kStudentUid, 0);
    IDecorationManager& manager = DecorationObjManager::InstanceDecorationManager();
    const QString folder = model->DecorationFolder();
    ASSERT_TRUE(QDir().mkpath(folder));
    // Sets the manager's folder; the result is ignored, as a folder without archives gives false.
    manager.Init(folder.toStdU16String().c_str());
    // Asks the manager itself whether item 301 is loaded, not what the model believes about it.
    const auto held = [&manager]() {
        std::shared_ptr<IDecoration> decoration;
        return manager.GetDecorationById(301, decoration);
    };
    // Behaves like a runtime that cannot draw item 301 before the manager holds it; a text without
    // that item is accepted.
    service->draws = [&held](const QString& text) { return !text.contains("\"id\": 301") || held(); };
    // The runtime has already reported itself, so the entry below is tried at once. It is refused
    // because 301 is absent, and stays pending.
    model->OnVDRunTimeCreated();
    QJsonObject reply = Reply(1, {Group(1, {Item(301, "https://127.0.0.1:9/hat.zip")})});
    ASSERT_TRUE(model->JsonParse(reply));
    ConsistentStorageNotify_S2C notice;
    notice.items = {Entry(kStudentUid, kTeacherUid,
                          ModelVideoDecorate::StepsText({{1, 301, QPoint(5, 5), QSize(320, 180)}}))};
    model->OnConsistentStorageNotify(&notice);
    ASSERT_TRUE(model->IsPending());

    // The runtime's scan of the cache, held in the pipe's opening.
    const QString pipe = folder + "busy.zip";
    QFile::remove(pipe);
    // Opening a pipe for reading blocks until somebody opens it for writing. To the scan the pipe
    // looks like one more archive, so Init stops there while it holds the manager.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    std::atomic<long> scanner{0};
    std::thread scan([&]() {
        // Files under /proc name threads by their kernel id, which std::thread does not give. Zero
        // means the thread has not got this far yet.
        scanner = ::syscall(SYS_gettid);
        manager.Init(folder.toStdU16String().c_str());
    });
    // Tells from outside whether the scan is already blocked: the first field of the syscall file
    // is the number of the system call a thread is waiting in. Without this check the download
    // could be reported before the manager is busy, and the test would show nothing.
    const auto inOpen = [&]() {
        QFile call(QStringLiteral("/proc/self/task/%1/syscall").arg(scanner.load()));
        return scanner.load() != 0 && call.open(QIODevice::ReadOnly) && call.readAll().startsWith("257 ");
    };
    std::mutex releaseMutex;
    std::condition_variable releaseWake;
    bool release = false;
    // Lets the scan go on at the latest after 3 s (the old code's interface
    // thread waited for it).
    std::thread releaser([&]() {
        std::unique_lock<std::mutex> lock(releaseMutex);
        releaseWake.wait_for(lock, std::chrono::milliseconds(testsupport::Quiet(3000)),
                             [&] { return release; });
        // Opening the writing end is what lets the scan's own open return. Closing it straight
        // away then gives the scan an end of file, that is, an empty archive.
        const int fd = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
        }
    });
    // Wakes the releaser early and waits for both threads. The releaser is joined first because
    // the scan cannot end before the pipe has been opened for writing, and the pipe is deleted
    // only when neither uses it.
    const auto freeScan = [&]() {
        {
            std::lock_guard<std::mutex> lock(releaseMutex);
            release = true;
        }
        releaseWake.notify_all();
        releaser.join();
        scan.join();
        QFile::remove(pipe);
    };
    // FAIL returns from the test, so the threads must be joined first: destroying a joinable
    // std::thread ends the program. For the same reason only EXPECT checks stand between here and
    // the next freeScan.
    if (!testsupport::WaitFor(inOpen, 10000)) {
        freeScan();
        FAIL() << "the scan never opened the pipe";
    }

    // The archive's name matches the address in the catalogue, and vid in data.json matches the
    // item's id 301, under which the manager is asked for it.
    EXPECT_TRUE(zipfixture::WriteZip(
        folder + "hat.zip",
        {{"data.json", QByteArrayLiteral(R"({"gid":1,"g_zh_name":"贴纸","g_en_name":"Stickers",
        "vid":301,"category":1,"zh_name":"帽子","en_name":"Hat","thumb_name":"thumbnail.png","cover_name":"cover.png",
        "single":{"id":301,"vdType":7,"index":0,"ax":10,"ay":20,"bx":30,"by":40,"imagetype":1,"framerate":0,
        "framecount":1,"image":["frame.png"]}})")},
         {"thumbnail.png", "thumb"},
         {"cover.png", "cover"},
         {"content/frame.png", "frame"}}));
    QElapsedTimer clock;
    clock.start();
    model->OnDownloadResponse(0, true, QString(), QVariant(qint64(301)));
    const qint64 tookMs = clock.elapsed();
    // The manager is still blocked here. Had the call waited for it, it would have lasted until
    // the releaser's turn; returning within a second shows that the unpacking went elsewhere.
    EXPECT_LT(tookMs, 1000);
    // The package cannot be in yet, so the entry must still be waiting and not have been dropped.
    EXPECT_TRUE(model->IsPending());
    freeScan();

    // Both conditions are needed: the disk work may be finished while the repeated drawing is
    // still to come.
    ASSERT_TRUE(testsupport::WaitFor([&]() { return model->DiskJobs() == 0 && !model->IsPending(); }, 10000));
    EXPECT_TRUE(held());
    EXPECT_TRUE(model->GetDecorateDataGroupVec()[0].items[0].downloaded);
    const auto calls = service->Calls();
    ASSERT_FALSE(calls.empty());
    // The last call is the repeated reset, accepted now that the manager holds the item.
    EXPECT_EQ(calls.back().what, "reset");
    EXPECT_TRUE(calls.back().text.contains("\"id\": 301"));
    // The manager and its folder are shared with other tests, so the unpacked package and its
    // archive are removed again.
    manager.RemoveDecoration((folder + "hat").toStdU16String().c_str(),
                             IDecorationManager::kRemoveFolderAndArchive);
}

TEST_F(VideoDecorate, AMirroredTeachersOwnVideoTakesTheDropMirrored)
{
    SignIn(kTeacherUid, 1);
    QJsonObject reply = Reply(1, {Group(7, {Item(101, "https://127.0.0.1:9/star.zip")})});
    ASSERT_TRUE(model->JsonParse(reply));
    TileOwner teacher(kTeacherUid);
    IniManager::SetSubConfigIniValue(QStringLiteral("/MirrorSetting/hormode"), QStringLiteral("1"));
    struct Case
    {
        int x;
        int placed;
    };
    // The place is the width less x: 320 - 50 = 270. Drops outside the video are kept inside it,
    // so -3 gives 319 and 400 gives 1.
    for (const Case& c : {Case{50, 270}, Case{-3, 319}, Case{400, 1}}) {
        // Calls the step behind the mouse handler directly, with a point already relative to the
        // video. Steps add up for the member, so the newest is the last one.
        model->DecorateItemUp(QPoint(c.x, 10), kTeacherUid, 101, &teacher.video, &teacher, QString());
        EXPECT_EQ(model->UserSteps().at(kTeacherUid).back().pos.x(), c.placed) << c.x;
    }
    // A student's video is not mirrored.
    model->DecorateItemUp(QPoint(50, 10), kStudentUid, 101, &teacher.video, &teacher, QString());
    EXPECT_EQ(model->UserSteps().at(kStudentUid).back().pos.x(), 50);
    // The setting is shared, so it is switched off again or later drops on a teacher's video would
    // be mirrored.
    IniManager::SetSubConfigIniValue(QStringLiteral("/MirrorSetting/hormode"), QStringLiteral("0"));
}

TEST_F(VideoDecorate, DemoRoomsApplyAStudentsOwnPlacementLocally)
{
    // Set before SignIn, which builds the context and the model from this course.
    course.SetDemoClassRoom(true);
    SignIn(kStudentUid, 0);
    QJsonObject reply = Reply(1, {Group(7, {Item(101, "https://127.0.0.1:9/star.zip")})});
    ASSERT_TRUE(model->JsonParse(reply));
    TileOwner self(kStudentUid);
    model->DecorateItemUp(QPoint(10, 10), kStudentUid, 101, &self.video, &self, QString());
    // No runtime report needed: a refusal would keep it pending.
    ASSERT_EQ(service->Calls().size(), 1u);
    EXPECT_EQ(service->Calls()[0].what, "reset");
}

// ---------------------------------------------------------------- storage

TEST_F(VideoDecorate, OnlyTheTeacherOrTheMemberMayWriteAMembersEntry)
{
    SignIn(kStudentUid, 0);
    struct Case
    {
        quint64 member;
        quint64 writer;
        bool allowed;
    };
    // The teacher is also recognised by the low 24 bits of the uid: kTeacherUid without bit 56 is
    // 10001. A member may write only the own entry, and writer 0 has no right to any.
    for (const Case& c :
         {Case{kStudentUid, kTeacherUid, true}, Case{kStudentUid, kTeacherUid & 0xFFFFFFu, true},
          Case{kStudentUid, kStudentUid, true}, Case{kStudentUid, kOtherUid, false},
          Case{kOtherUid, kStudentUid, false}, Case{kStudentUid, 0, false}}) {
        EXPECT_EQ(model->IsAllowedWriter(Storage(c.member), c.writer), c.allowed)
            << c.member << " " << c.writer;
    }
    // The key ends in no number, so it names no member whom this writer could be.
    EXPECT_FALSE(model->IsAllowedWriter(QStringLiteral("videoBeautify_x"), kOtherUid));
}

TEST_F(VideoDecorate, EntriesWaitForTheRuntimeAndApplyInArrivalOrder)
{
    SignIn(kStudentUid, 0);
    model->RegisterObserver();
    ConsistentStorageNotify_S2C notice;
    // The third entry is refused, as its writer is neither the teacher nor the member. The fourth
    // has the same key as the first and takes its place, so one entry waits for each of the two
    // members.
    notice.items = {Entry(kStudentUid, kTeacherUid, StepsOf(1)), Entry(kOtherUid, kTeacherUid, StepsOf(2)),
                    Entry(kStudentUid, kOtherUid, StepsOf(3)), Entry(kStudentUid, kTeacherUid, StepsOf(4))};
    model->OnConsistentStorageNotify(&notice);
    // Another member's writing was dropped; the student's key waits once.
    EXPECT_EQ(model->QueuedEntryCount(), 2);
    EXPECT_TRUE(service->Calls().empty());

    // The runtime reports itself on the thread of the local video.
    std::thread video([]() {
        // Raised by name on a foreign thread; the check of the recorded thread below proves that
        // the model moved the work to its own.
        CallbackDelegate::GetInstance()->InvokeMultiDelegateCallBack(
            "IServiceQZRoomInputAVDataCallback::OnVDRunTimeCreated");
    });
    video.join();
    ASSERT_TRUE(testsupport::WaitFor([&]() { return !service->Calls().empty(); }));
    const auto calls = service->Calls();
    // Two entries were waiting but only one call follows. The signed-in student's entry is drawn
    // with its later text, and the other member's leaves the queue without touching this video.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, StepsOf(4));
    EXPECT_EQ(calls[0].thread, QThread::currentThread());
    EXPECT_EQ(model->QueuedEntryCount(), 0);

    // After the report: at once; an empty value clears; no JSON array is
    // refused; past 64 steps the first 64 apply.
    ConsistentStorageNotify_S2C later;
    later.items = {Entry(kStudentUid, kStudentUid, QString()), Entry(kStudentUid, kTeacherUid, "{\"x\":1}"),
                   Entry(kStudentUid, kTeacherUid, StepsOf(70))};
    model->OnConsistentStorageNotify(&later);
    const auto after = service->Calls();
    // One call from before plus two new ones: the empty value clears, the JSON object causes no
    // call at all, and the 70 steps are cut to 64.
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[1].what, "clear");
    EXPECT_EQ(after[2].text, StepsOf(64));
    model->UnRegisterObserver();
}

TEST_F(VideoDecorate, ARefusedDecorationStaysPendingUntilTheNextReport)
{
    SignIn(kStudentUid, 0);
    model->OnVDRunTimeCreated();
    // The runtime is there but says no, which is a different case from an entry that waits for its
    // first report.
    service->resetResult = false;
    ConsistentStorageNotify_S2C notice;
    notice.items = {Entry(kStudentUid, kTeacherUid, StepsOf(2))};
    model->OnConsistentStorageNotify(&notice);
    EXPECT_TRUE(model->IsPending());
    // The refused text is kept whole, so the next report can repeat it without a new notice.
    EXPECT_EQ(model->PendingDecoration(), StepsOf(2));
    service->resetResult = true;
    model->OnVDRunTimeCreated();
    EXPECT_FALSE(model->IsPending());
    ASSERT_EQ(service->Calls().size(), 2u);
    EXPECT_EQ(service->Calls()[1].text, StepsOf(2));

    // A removal of the own key clears; another member's is ignored.
    DelConsistentStorage_S2C removed;
    removed.keys = {Storage(kOtherUid).toStdWString(), Storage(kStudentUid).toStdWString()};
    model->OnDelConsistentStorage(&removed);
    // Two keys were removed but only one clear follows, the one for the member's own key.
    ASSERT_EQ(service->Calls().size(), 3u);
    EXPECT_EQ(service->Calls()[2].what, "clear");
}

TEST_F(VideoDecorate, ATeachersEmptyMapIsFilledFromTheFirstNotice)
{
    SignIn(kTeacherUid, 1);
    QJsonObject reply = Reply(1, {Group(1, {Item(101, "https://127.0.0.1:9/star.zip")})});
    ASSERT_TRUE(model->JsonParse(reply));
    ConsistentStorageNotify_S2C notice;
    // Starts as a valid entry and gets only its key spoilt, so nothing but the missing member can
    // be the reason for skipping it.
    KeyValueEx noMember = Entry(kStudentUid, kTeacherUid, StepsOf(4));
    noMember.key = L"videoBeautify_x";
    // The student's two steps are taken over. The second entry was written by a student for
    // somebody else and is ignored, and the 80 steps of the third are cut to 64.
    notice.items = {Entry(kStudentUid, kTeacherUid, StepsOf(2)), Entry(kOtherUid, kStudentUid, StepsOf(3)),
                    Entry(kOtherUid + 1, kTeacherUid, StepsOf(80)), noMember};
    model->OnConsistentStorageNotify(&notice);
    EXPECT_EQ(model->UserSteps().count(0), 0u) << "a key naming no member starts nobody's steps";
    ASSERT_EQ(model->UserSteps().count(kStudentUid), 1u);
    EXPECT_EQ(model->UserSteps().at(kStudentUid).size(), 2u);
    // Written by somebody else: not read.
    EXPECT_EQ(model->UserSteps().count(kOtherUid), 0u);
    EXPECT_EQ(model->UserSteps().at(kOtherUid + 1).size(), 64u);

    // A new drop on the student stores the earlier steps and the new one.
    TileOwner student(kStudentUid);
    // The drop is appended to what the notice brought: two stored steps and one new make three,
    // with the old first step still at (0,0). Otherwise the next store would wipe the earlier
    // stickers.
    model->DecorateItemUp(QPoint(1, 1), kStudentUid, 101, &student.video, &student, QString());
    EXPECT_EQ(model->UserSteps().at(kStudentUid).size(), 3u);
    EXPECT_EQ(model->UserSteps().at(kStudentUid)[0].pos, QPoint(0, 0));
}

// ---------------------------------------------------------------- window

TEST(DecorateItemsWindowTest, LayoutOfSevenItemsAndAnEmptyGroup)
{
    // No context and no parent are needed for the layout alone.
    DecorateItemsWindow window(nullptr, nullptr);
    EXPECT_EQ(window.size(), QSize(454, 345));
    BeautifyDataGroup seven;
    seven.zh_name = QStringLiteral("七");
    seven.en_name = QStringLiteral("Seven");
    // Five tiles fit in a row, so seven give one full row and a second with two.
    for (int i = 0; i < 7; ++i) {
        BeautifyDataItem item;
        item.id = 100 + i;
        seven.items.push_back(item);
    }
    BeautifyDataGroup empty;
    empty.en_name = QStringLiteral("Empty");
    BeautifyDataGroup last;
    last.en_name = QStringLiteral("Last");
    window.ItemsLayout({seven, empty, last});
    ASSERT_EQ(window.GroupSlotCount(), 3);
    const QList<DecorateItemLabel*> tiles = window.GroupTiles(0);
    ASSERT_EQ(tiles.size(), 7);
    // The top margin of 10 and the title's 26 put the first row at 36.
    const int firstRow = 10 + 26;
    // (438 - 16 - 300 - 10) / 4 = 28 between tiles.
    EXPECT_EQ(tiles[0]->pos(), QPoint(8, firstRow));
    // The step from tile to tile is 88, the tile's 60 and the gap of 28, so the fifth stands at 8
    // + 352 = 360.
    EXPECT_EQ(tiles[4]->pos(), QPoint(8 + 4 * 88, firstRow));
    // The sixth tile starts a new row, 60 for the tile and 10 for the gap further down.
    EXPECT_EQ(tiles[5]->pos(), QPoint(8, firstRow + 70));
    EXPECT_EQ(tiles[6]->size(), QSize(60, 60));
    // The second row ends at 36 + 60 + 10 + 60 = 166, and the next group follows 30 below, at 196.
    EXPECT_EQ(window.GroupTitle(1)->y(), firstRow + 60 + 10 + 60 + 30);
    // A group without items still keeps its title and 20 of space, so the last title stands at 196
    // + 46 = 242.
    EXPECT_EQ(window.GroupTitle(2)->y(), window.GroupTitle(1)->y() + 26 + 20);
    EXPECT_EQ(window.GroupTitle(0)->text(), DecorateItemsWindow::GroupName(seven));

    // A second layout reuses the tiles.
    window.ItemsLayout({seven});
    // Compares pointers: the second layout must show the same widgets and not build new ones.
    EXPECT_EQ(window.GroupTiles(0), tiles);

    // Pressing a second tile moves the selection there.
    tiles[0]->SetSelected(true);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(tiles[1], &press);
    // The release is far outside the window, so it shows that the selection made by the press
    // stays.
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(900, 900), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QCoreApplication::sendEvent(tiles[1], &up);
    EXPECT_FALSE(tiles[0]->IsSelected());
    EXPECT_TRUE(tiles[1]->IsSelected());
}

TEST(DecorateItemsWindowTest, NamesByLanguageAndReleasesReported)
{
    BeautifyDataGroup group;
    group.zh_name = QStringLiteral("中文");
    group.en_name = QStringLiteral("English");
    // Language numbers 1, 3 and 4 give the Chinese name; the others tried below give the English
    // one.
    for (int lang : {1, 3, 4}) {
        EXPECT_EQ(DecorateItemsWindow::GroupName(group, lang), group.zh_name) << lang;
    }
    for (int lang : {2, 5, 15}) {
        EXPECT_EQ(DecorateItemsWindow::GroupName(group, lang), group.en_name) << lang;
    }

    DecorateItemsWindow window(nullptr, nullptr);
    BeautifyDataItem item;
    item.id = 42;
    // The file need not exist, as the path is handed on as text when the tile is released.
    item.cover_path = QStringLiteral("/nowhere/cover.png");
    group.items = {item};
    window.ItemsLayout({group});
    QList<std::pair<qint64, QString>> released;
    QObject::connect(&window, &DecorateItemsWindow::sigDecorateItemMouseRelease,
                     [&](QMouseEvent*, qint64 id, QString picture) {
                         // Keeps only the id and the path. The event lives on the stack of the
                         // code below, so its pointer must not outlast the signal.
                         released.append({id, picture});
                     });
    DecorateItemLabel* tile = window.GroupTiles(0).at(0);
    // Released far outside the window: reported all the same.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(tile, &press);
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(3000, 3000), Qt::LeftButton,
                   Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tile, &up);
    ASSERT_EQ(released.size(), 1);
    EXPECT_EQ(released[0].first, 42);
    EXPECT_EQ(released[0].second, item.cover_path);
}

TEST(DecorateItemsWindowTest, TheTitleBarDragsTheWindow)
{
    DecorateItemsWindow window(nullptr, nullptr);
    window.move(200, 200);
    window.show();
    const QPoint start = window.frameGeometry().topLeft();
    struct Case
    {
        QPoint press;
        bool moves;
    };
    // Only a press in the title bar drags. (440,10) lies at the same height but near the right end
    // of the 454-wide window, and (100,80) lies below the bar; both leave it in place.
    for (const Case& c : {Case{{100, 10}, true}, Case{{440, 10}, false}, Case{{100, 80}, false}}) {
        // Each case begins at the same spot, or a drag from the case before would spoil the
        // comparison.
        window.move(start);
        const QPoint global = window.mapToGlobal(c.press);
        QMouseEvent press(QEvent::MouseButtonPress, c.press, global, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &press);
        // A move carries no button of its own; the held left button is what marks it as a drag.
        QMouseEvent move(QEvent::MouseMove, c.press + QPoint(30, 20), global + QPoint(30, 20), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, c.press + QPoint(30, 20), global + QPoint(30, 20),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&window, &release);
        // True only if the window moved by exactly the pointer's (30,20), which is then compared
        // with what the case expects.
        EXPECT_EQ(window.frameGeometry().topLeft() == start + QPoint(30, 20), c.moves)
            << c.press.x() << "," << c.press.y();
    }
}

// ---------------------------------------------------------------- view

namespace {

// A bare room dialog that supplies the named containers the view puts its widgets into.
class Dialog final : public RoomDialogBase
{
public:
    Dialog(const RoomContext* context, const WidgetDelegates& delegates)
        : RoomDialogBase(context, delegates, nullptr)
    {
    }
};

} // namespace

TEST_F(VideoDecorate, TheStickerButtonByRoleRoomTypeAndStyle)
{
    struct Case
    {
        const char* who;
        int role;
        int style;
        int roomType;
        bool containerShown;
        bool buttonHidden;
    };
    // The place and the button are separate matters: a one-to-one teacher with the sticker bit
    // gets the place and a button that stays hidden. Where the place is not shown no button is
    // made, and buttonHidden is not looked at.
    const std::vector<Case> cases = {
        {"teacher, one-to-one", 1, 0, 2, true, true},
        // The tile's sticker button still opens the list in the middle.
        {"teacher, one-to-one, no sticker bit", 1, 0, 1, false, false},
        {"teacher, group class", 1, 2, 2, true, false},
        {"teacher, no sticker bit", 1, 2, 1, false, false},
        {"student", 0, 2, 2, false, false},
        {"consultant", 64, 2, 2, false, false},
    };
    RoomDialogBase::WidgetDelegates delegates;
    for (const Case& c : cases) {
        // Style and room type are set before SignIn, since the context and model are built from
        // this course there.
        course.style = c.style;
        course.SetRoomType(c.roomType);
        SignIn(c.role == 1 ? kTeacherUid : kStudentUid, c.role);
        Dialog dialog(context.get(), delegates);
        auto view = std::make_shared<ViewVideoDecorate>(context.get());
        // View and model are joined in both directions before InitView, so that the list arriving
        // later finds its window.
        view->SetRoomModel(model);
        model->SetRoomView(view);
        view->InitView();
        auto* container = dialog.findChild<QWidget*>("room_mid_widget_container_decorate");
        ASSERT_NE(container, nullptr);
        EXPECT_EQ(!container->isHidden(), c.containerShown) << c.who;
        EXPECT_EQ(container->size(), QSize(85, 28)) << c.who;
        // The button is made only where its place is shown.
        EXPECT_EQ(view->Button() != nullptr, c.containerShown) << c.who;
        if (view->Button() != nullptr) {
            EXPECT_EQ(view->Button()->objectName(), "btnDecorate");
            EXPECT_EQ(view->Button()->size(), QSize(85, 28));
            EXPECT_EQ(view->Button()->isHidden(), c.buttonHidden) << c.who;
        }
        // The window exists for each of the roles and rooms tried, even where there is no button
        // to open it.
        ASSERT_NE(view->ItemsWindow(), nullptr);

        // The model's list lays the window out on the view's thread.
        QJsonObject reply = Reply(1, {Group(1, {Item(101, "https://127.0.0.1:9/star.zip"),
                                                Item(102, "https://127.0.0.1:9/b.zip")})});
        // Called on the view's own thread, so the tiles are there as soon as it returns and
        // nothing has to be waited for.
        model->OnResponseList(true, QJsonDocument(reply).toJson());
        EXPECT_EQ(view->ItemsWindow()->GroupTiles(0).size(), 2) << c.who;

        // In the one-to-one room the window opens in the middle of the room.
        if (c.style == 0) {
            dialog.setGeometry(100, 50, 1000, 700);
            model->SlotShowVideoBeautify();
            EXPECT_TRUE(view->ItemsWindow()->isVisible());
            // Centred on the dialog: 100 + 273 = 373 across and 50 + 177 = 227 down, the half of
            // 355 being rounded down.
            EXPECT_EQ(view->ItemsWindow()->pos(), QPoint(100 + (1000 - 454) / 2, 50 + (700 - 345) / 2));
            view->ItemsWindow()->hide();
        }
        // The view goes first, while the dialog that holds its widgets still exists; calls that
        // are still posted then run before the dialog is destroyed at the end of the round.
        view.reset();
        QCoreApplication::processEvents();
    }
    // The window hangs directly under the button with the right edges in line: 1000 + 85 - 300 =
    // 785 and 40 + 28 = 68.
    EXPECT_EQ(ViewVideoDecorate::BelowButton(QPoint(1000, 40), QSize(85, 28), QSize(300, 345)),
              QPoint(785, 68));
}
