/*
 * Checks what a room context answers about roles, interface style, identities and room areas, and
 * how it holds the objects it shares with its copies. Most context tests fill a test course and
 * user first and build the context over them, because it keeps some values from its construction.
 * A room dialog makes itself known to the context, so the area getters depend on a dialog being
 * alive. The bridge test asks a question through a signal whose answer comes back by reference.
 * The catalogue tests load the compiled translations from the resources, and one also scans the
 * source tree, which must therefore be present at run time.
 */
#include "helpers/BareRoomDialog.h"
#include "helpers/RoomRecords.h"
#include "room/IServiceQZRoom.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomDialogBase.h"
#include "room_ui/RoomMembers.h"
#include "whiteboard/CWBControlObject.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTranslator>
#include <QWidget>
#include <QXmlStreamReader>
#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <testsupport/TestEnv.h>

namespace {

// One row of the role table: the course's own value, the user's role style and administrator flag,
// and the role the context must derive from them.
struct RoleCase
{
    int courseValue; // value 10003
    int roleStyle;
    int admin;
    int expected;
};

TEST(RoomContextTest, CourseRoleFromCourseUserAndAdministratorFlag)
{
    // A course value of -1 means the user's role style decides: {-1, 5, 0} gives 5. Any other
    // course value here wins over the style, so {4, 0, 0} gives 4. The administrator flag then
    // turns 4, 5, 6 and 7 into 240 but leaves 1 and 126 as they are.
    const RoleCase cases[] = {
        {-1, 5, 0, 5},   {-1, 5, 1, 240}, {-1, 126, 1, 126}, {4, 0, 1, 240},
        {4, 0, 0, 4},    {1, 0, 1, 1},    {6, 0, 1, 240},    {7, 0, 1, 240},
        {-1, -1, 0, -1}, {64, 0, 0, 64},  {-1, 176, 0, 176}, {125, 0, 0, 125},
    };
    for (const RoleCase& c : cases) {
        TestCourse course;
        course.ints[10003] = c.courseValue;
        TestUser user;
        user.roleStyle = c.roleStyle;
        user.admin = c.admin;
        TestContext context(&course, &user);
        EXPECT_EQ(context.GetCourseRole(), c.expected)
            << c.courseValue << " " << c.roleStyle << " " << c.admin;
    }
    // The teacher of role 4 who is also an administrator is a student.
    TestCourse course;
    course.ints[10003] = 4;
    TestUser user;
    user.admin = 1;
    TestContext context(&course, &user);
    EXPECT_FALSE(context.IsTeacher());
    EXPECT_TRUE(context.IsStudent());
}

TEST(RoomContextTest, RoleTestsAndMicrophoneFlagForEveryRoleOfTheTable)
{
    struct Row
    {
        int role;
        bool teacher, student, assistant, cc, microphone;
    };
    // Role 33 shows that the microphone right is not derived from the four role tests: all of them
    // are false for it, yet it may use the microphone. Roles 64 and 176 are the reverse, with a
    // known role but no right.
    const Row rows[] = {
        {0, false, true, false, false, true},     {1, true, false, false, false, true},
        {3, false, false, false, false, false},   {4, true, false, false, false, true},
        {5, false, true, false, false, true},     {6, true, false, false, false, true},
        {7, true, false, false, false, true},     {64, false, false, false, true, false},
        {65, false, false, false, false, false},  {125, false, true, false, false, true},
        {126, true, false, false, false, true},   {176, false, false, true, false, false},
        {192, false, false, false, false, false}, {224, false, false, false, false, false},
        {240, false, true, false, false, true},   {-1, false, false, false, false, false},
        {33, false, false, false, false, true},
    };
    for (const Row& row : rows) {
        TestCourse course;
        // Course and user get the same role, so a row holds whichever of the two decides. For the
        // -1 row this leaves no role to fall back on.
        course.ints[10003] = row.role;
        TestUser user;
        user.roleStyle = row.role;
        TestContext context(&course, &user);
        // The microphone flag is read after this call, which works it out from the role.
        context.InitContextPrivilege();
        EXPECT_EQ(context.IsTeacher(), row.teacher) << row.role;
        EXPECT_EQ(context.IsStudent(), row.student) << row.role;
        EXPECT_EQ(context.IsAssistant(), row.assistant) << row.role;
        EXPECT_EQ(context.IsCC(), row.cc) << row.role;
        EXPECT_EQ(context.IsCanOpMicrophone(), row.microphone) << row.role;
        // The base sets no other flag.
        EXPECT_FALSE(context.IsCanBlockChat() || context.IsCanKick() || context.IsCanFilterMsg() ||
                     context.IsCanOpVideo() || context.IsCanSendPicture() || context.IsCanSnapShot() ||
                     context.IsCanVideoBeautify())
            << row.role;
    }
}

TEST(RoomContextTest, ClassUiStyleByCourseStyleAndNoCourse)
{
    struct Row
    {
        int style, typeEx, subType, expected;
    };
    // Style 0 is split by typeEx (4 and 5 give 1, 0 gives 0), while styles 9 and 16 are split by
    // subType: 9 with 6 gives 5, 9 with 7 gives 2. The remaining rows leave both at one value and
    // vary the style alone.
    const Row rows[] = {
        {0, 4, -1, 1},   {0, 0, -1, 0},   {0, 5, -1, 1}, {2, 0, -1, 4},  {9, 0, 5, 4},   {9, 0, 6, 5},
        {9, 0, 7, 2},    {16, 0, 8, 5},   {16, 0, 1, 2}, {8, 0, -1, 3},  {26, 0, -1, 6}, {28, 0, -1, 4},
        {126, 0, -1, 7}, {125, 0, -1, 8}, {1, 0, -1, 2}, {14, 0, -1, 2},
    };
    TestUser user;
    for (const Row& row : rows) {
        TestCourse course;
        course.style = row.style;
        course.typeEx = row.typeEx;
        course.subType = row.subType;
        TestContext context(&course, &user);
        EXPECT_EQ(context.GetClassUIStyle(), row.expected) << row.style << "/" << row.subType;
    }
    // A context may exist without a course. Its getters then give fixed answers, 255 for the
    // interface style and -1 for the role, and setting up the privileges grants no microphone.
    TestContext noCourse(nullptr, &user);
    EXPECT_EQ(noCourse.GetClassUIStyle(), 255);
    EXPECT_EQ(noCourse.GetCourseRole(), -1);
    EXPECT_FALSE(noCourse.IsH5InteractCourse());
    EXPECT_FALSE(noCourse.IsYoungClass());
    noCourse.InitContextPrivilege();
    EXPECT_FALSE(noCourse.IsCanOpMicrophone());
}

TEST(RoomContextTest, H5InteractCourse)
{
    TestUser user;
    TestCourse course;
    course.style = 1;
    // Text 23 must not be empty and text 25 must be a number other than zero: "0" and "x" both
    // fail, "3" passes. Each check builds a new context, so nothing kept from an earlier one can
    // affect the answer.
    course.texts = {{23, "ctrl"}, {24, "12"}, {25, "0"}};
    EXPECT_FALSE(TestContext(&course, &user).IsH5InteractCourse());
    course.texts[25] = "3";
    EXPECT_TRUE(TestContext(&course, &user).IsH5InteractCourse());
    course.texts[23].clear();
    EXPECT_FALSE(TestContext(&course, &user).IsH5InteractCourse());
    course.texts[23] = "ctrl";
    course.texts[25] = "x";
    EXPECT_FALSE(TestContext(&course, &user).IsH5InteractCourse());
    // The one-to-one course asks the course itself.
    TestCourse oneToOne;
    oneToOne.h5 = true;
    EXPECT_TRUE(TestContext(&oneToOne, &user).IsH5InteractCourse());
}

TEST(RoomContextTest, IdentitiesAreReadOnceAndTheOwnedObjectsExist)
{
    TestCourse course;
    course.style = 9;
    course.int64s = {{30001, 77}, {30002, 88}, {30003, 99}};
    TestUser user;
    TestContext context(&course, &user);
    // Changed after the context was built: the teacher's UID below must still be 88, which shows
    // that it was taken at construction and not read from the course on each call.
    course.int64s[30002] = 1;
    // The class key combines the course style with the course id, so two styles with the same id
    // stay apart.
    EXPECT_EQ(context.GetCID(), QZCourse::MakeKey(9, 4242));
    EXPECT_EQ(context.GetCourseID(), 4242u);
    EXPECT_EQ(context.GetTeacherUID(), 88u);
    EXPECT_EQ(context.GetTeacherID(), 99u);
    EXPECT_EQ(context.GetStudentUID(), 77u);
    EXPECT_EQ(context.GetCurrentUserUID(), user.uid);
    EXPECT_EQ(context.GetCurrentUserID(), 1001u);
    EXPECT_EQ(context.GetPHPCourseType(), 20);
    ASSERT_NE(context.GetServiceQZRoom(), nullptr);
    ASSERT_NE(context.GetRoom(), nullptr);
    ASSERT_NE(context.GetRoomMembers(), nullptr);
    ASSERT_NE(context.GetModuleManager(), nullptr);
    context.CloseRoomDeviceDetect();

    // A copy shares the owned objects.
    TestContext copy(context);
    EXPECT_EQ(copy.GetServiceQZRoom(), context.GetServiceQZRoom());
    EXPECT_EQ(copy.GetRoomMembers(), context.GetRoomMembers());

    // The member list handed out is the same one FindRemoteUserByUID searches, so an addition
    // through the pointer is found at once.
    context.GetRoomMembers()->AddMember(Member(5, 5));
    EXPECT_TRUE(context.FindRemoteUserByUID(5));
    EXPECT_FALSE(context.FindRemoteUserByUID(6));
}

TEST(RoomContextTest, WhiteBoardControlIsMadeReplacedReloadedAndReleased)
{
    TestCourse course;
    TestUser user;
    TestContext context(&course, &user);
    EXPECT_EQ(context.GetWhiteBoardControl(), nullptr);
    context.ReloadWhiteBoard(); // nothing to reload yet

    ASSERT_TRUE(context.InitWhiteBoard());
    const auto* first = dynamic_cast<const CWBControlObject*>(context.GetWhiteBoardControl());
    ASSERT_NE(first, nullptr);
    // A QPointer turns null when its object is destroyed, so the test can ask whether the control
    // is gone without touching freed memory. The raw pointer must not be dereferenced after the
    // replacement.
    QPointer<const QObject> firstAlive(first);
    // Reloading a control whose board the view has not started yet.
    context.ReloadWhiteBoard();

    // A second call replaces the control; the first goes with its last reference.
    ASSERT_TRUE(context.InitWhiteBoard());
    EXPECT_TRUE(firstAlive.isNull());
    const auto* second = dynamic_cast<const CWBControlObject*>(context.GetWhiteBoardControl());
    ASSERT_NE(second, nullptr);
    QPointer<const QObject> secondAlive(second);

    // A copy of the context keeps the control alive after the original lets go.
    {
        // The copy must be made before the release below, so that it holds its own reference.
        // UnInitWhiteBoard then clears just the original's, and the control dies when the copy
        // leaves this block.
        TestContext copy(context);
        context.UnInitWhiteBoard();
        EXPECT_EQ(context.GetWhiteBoardControl(), nullptr);
        EXPECT_EQ(copy.GetWhiteBoardControl(), second);
        EXPECT_FALSE(secondAlive.isNull());
    }
    EXPECT_TRUE(secondAlive.isNull());
}

TEST(RoomContextTest, MediaManagerListAddTwiceRemoveOnce)
{
    TestCourse course;
    TestUser user;
    TestContext context(&course, &user);
    // Invented addresses are enough because the list compares and stores the pointers; nothing may
    // call through them.
    auto* a = reinterpret_cast<IMediaManager*>(std::uintptr_t(0x1000));
    auto* b = reinterpret_cast<IMediaManager*>(std::uintptr_t(0x2000));
    context.AddMediaManager(a);
    context.AddMediaManager(b);
    context.AddMediaManager(a);
    context.AddMediaManager(nullptr);
    // Adding keeps order and duplicates but ignores null. One removal takes out every occurrence,
    // so {a, b, a} without a becomes {b}.
    EXPECT_EQ(context.GetMediaManagerList(), (QList<IMediaManager*>{a, b, a}));
    context.RemoveMediaManager(a);
    context.RemoveMediaManager(nullptr);
    EXPECT_EQ(context.GetMediaManagerList(), (QList<IMediaManager*>{b}));
}

// Provides one area and leaves the other getters to the base, so a test can tell an area that
// exists from one that does not.
class AreaDialog : public BareRoomDialog
{
public:
    AreaDialog(RoomContext* context) : BareRoomDialog(context) {}
    QWidget* GetRoomTopLeftWidget() const override { return m_left; }
    // A child of the dialog, which deletes it; the pointer is valid no longer than the dialog.
    QWidget* m_left = new QWidget(const_cast<AreaDialog*>(this));
};

TEST(RoomContextTest, AreaGettersNeedARoomDialog)
{
    TestCourse course;
    TestUser user;
    TestContext context(&course, &user);
    EXPECT_EQ(context.GetRoomTopLeftWidget(), nullptr);
    {
        // A room widget without areas of its own gives none.
        BareRoomDialog plain(&context);
        // Nobody hands the dialog to the context here: constructing it with the context registers
        // it, and destroying it takes it out again, as the null checks after each dialog show.
        EXPECT_EQ(context.GetRoomWidget(), &plain);
        EXPECT_EQ(context.GetRoomTopLeftWidget(), nullptr);
        EXPECT_EQ(context.GetRoomTopCaptionWidget(), nullptr);
    }
    {
        EXPECT_EQ(context.GetRoomWidget(), nullptr);
        auto dialog = std::make_unique<AreaDialog>(&context);
        EXPECT_EQ(context.GetRoomWidget(), dialog.get());
        EXPECT_EQ(context.GetRoomTopLeftWidget(), dialog->m_left);
        EXPECT_EQ(context.GetRoomCaptionFrame(), nullptr);
        dialog.reset();
        EXPECT_EQ(context.GetRoomWidget(), nullptr);
        EXPECT_EQ(context.GetRoomTopLeftWidget(), nullptr);
    }
}

TEST(RoomBridgeTest, OneInstanceAndQueriesKeepTheirDefaultsWithoutAnswer)
{
    EXPECT_EQ(RoomBridge::GetInstance(), RoomBridge::GetInstance());
    // The caller's starting value is the default answer. With no slot connected the emit leaves it
    // untouched, so true stays true.
    bool inClass = true;
    emit RoomBridge::GetInstance()->signalIsUserInClass(7, inClass);
    EXPECT_TRUE(inClass);
    // The slot runs directly inside the emit, so the answer is written before the emit returns.
    // For uid 7 the comparison with 8 gives false.
    const auto connection = QObject::connect(RoomBridge::GetInstance(), &RoomBridge::signalIsUserInClass,
                                             [](quint64 uid, bool& answer) { answer = uid == 8; });
    emit RoomBridge::GetInstance()->signalIsUserInClass(7, inClass);
    EXPECT_FALSE(inClass);
    // The bridge is one shared instance that outlives this test; a connection left behind would go
    // on answering in later tests.
    QObject::disconnect(connection);
}

} // namespace

namespace {

TEST(RoomCatalogueTest, EnglishAndChineseCataloguesShipWithTheLibrary)
{
    for (const char* lang : {"En", "Cn"}) {
        QTranslator translator;
        // The translator is loaded but not installed, so the lookups ask this catalogue alone and
        // no other installed translation can hide a gap.
        ASSERT_TRUE(translator.load(QStringLiteral(":/qm/res/lang/langRoom_%1.qm").arg(lang))) << lang;
        EXPECT_FALSE(translator.translate("VirtualBkSetting", "Virtual background").isEmpty()) << lang;
    }
    QTranslator chinese;
    ASSERT_TRUE(chinese.load(QStringLiteral(":/qm/res/lang/langRoom_Cn.qm")));
    EXPECT_EQ(chinese.translate("MessageDialog", "Give up recording"), QString::fromUtf8("放弃录制"));
}

// The device toasts of every class entry and media reconnect read as
// sentences, not as their keys, in both languages.
TEST(RoomCatalogueTest, DeviceOpenToastsAreTranslated)
{
    for (const char* lang : {"En", "Cn"}) {
        QTranslator translator;
        ASSERT_TRUE(translator.load(QStringLiteral(":/qm/res/lang/langRoom_%1.qm").arg(lang))) << lang;
        for (const char* key :
             {"#CAMERA_OPEN_SUCCESS", "#CAMERA_OPEN_FAILED", "#MIC_OPEN_SUCCESS", "#MIC_OPEN_FAILED"}) {
            const QString text = translator.translate("RoomControllerBase", key);
            EXPECT_FALSE(text.isEmpty()) << lang << " " << key;
            // An entry whose translation merely repeats its key is not empty, so the check above
            // would let it through.
            EXPECT_FALSE(text.startsWith(QLatin1Char('#'))) << lang << " " << key;
        }
    }
}

// Every key the room library's sources translate (the "#..." texts) has an
// entry in both catalogues: a key without one shows raw to the user.
TEST(RoomCatalogueTest, EveryTranslatedKeyOfTheSourcesIsInBothCatalogues)
{
    const QString root = testsupport::SourceDir() + QStringLiteral("/room_ui");
    QSet<QString> keys;
    // Matches tr("#KEY") and tr(QStringLiteral("#KEY")) and captures #KEY. The word boundary keeps
    // out names that just end in tr. A key held in a variable, or separated from the bracket by a
    // space or line break, is not found.
    const QRegularExpression call(QStringLiteral(R"re(\btr\((?:QStringLiteral\()?"(#[^"]+)")re"));
    QDirIterator files(root, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        if (path.contains(QStringLiteral("/tests/")) || path.contains(QStringLiteral("/bench/"))) {
            continue;
        }
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        auto found = call.globalMatch(QString::fromUtf8(file.readAll()));
        while (found.hasNext()) {
            keys.insert(found.next().captured(1));
        }
    }
    // With no keys collected the loops below would pass without checking anything, so a key known
    // to be in the sources must have turned up first.
    ASSERT_TRUE(keys.contains(QStringLiteral("#CAMERA_OPEN_SUCCESS"))) << "the walk found the sources";
    for (const char* lang : {"En", "Cn"}) {
        QFile catalogue(root + QStringLiteral("/res/lang/langRoom_%1.ts").arg(lang));
        ASSERT_TRUE(catalogue.open(QIODevice::ReadOnly)) << lang;
        QSet<QString> sources;
        QXmlStreamReader xml(&catalogue);
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("source")) {
                // Reads up to the closing tag. The context around an entry is ignored, so a key
                // counts as present whichever class it is listed under.
                sources.insert(xml.readElementText());
            }
        }
        // The reader also reports its end after a parse error. Without this check a broken
        // catalogue would look like one with missing keys, or pass if the break came after the
        // last key needed.
        EXPECT_FALSE(xml.hasError()) << lang << " " << xml.errorString().toStdString();
        for (const QString& key : keys) {
            EXPECT_TRUE(sources.contains(key)) << lang << " has no entry for " << key.toStdString();
        }
    }
}

} // namespace
