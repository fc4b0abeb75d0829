/*
 * Checks how an area routes notifications from the room service to its models. A test describes
 * the features, Init builds a linked model and view for each and registers the model's keys, and a
 * record converted by room::Read is then handed to the area. Models and views write what reaches
 * them into one shared list, so a test compares both the content and the order of the calls. The
 * list is cleared after Init where only the routing matters, because Init writes to it as well.
 */
#include "helpers/RoomRecords.h"
#include "imora/ClassExpRecords.h"
#include "imora/ClassStorageRecords.h"
#include "room_ui/RoomDelegate.h"

#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Every call a model or view receives, as "name:what".
QStringList g_calls;

// A transfer key whose rule obeys the teacher's writes.
const QString kKey = QStringLiteral("TRANSFER_KEY_STOP_VIDEO");
// Records carry wide strings while models register a QString, so this must stay the same text as
// kKey or the lifetime tests would receive nothing.
const wchar_t* const kWideKey = L"TRANSFER_KEY_STOP_VIDEO";

class Area;

// Records its calls under its name. The key lists are read by the Register...Handle methods during
// Init, so a test has to fill them before that; onNotify lets it act from inside a notification.
class Model : public RoomModelDelegate
{
public:
    Model(const RoomContext* context, QString name) : RoomModelDelegate(context), m_name(std::move(name)) {}

    QStringList storageKeys;
    QStringList transferKeys;
    QList<long> userKeys;
    std::function<void()> onNotify;

    void InitModel() override { g_calls << m_name + ":InitModel"; }
    void UnInitModel() override { g_calls << m_name + ":UnInitModel"; }
    void RegisterObserver() override { g_calls << m_name + ":RegisterObserver"; }
    void UnRegisterObserver() override { g_calls << m_name + ":UnRegisterObserver"; }
    void RegisterUserDataHandle() override
    {
        for (long key : userKeys) {
            RegisterUserDataKey(key);
        }
    }
    void RegisterConsistentStorageHandle() override
    {
        for (const QString& key : storageKeys) {
            RegisterConsistentStorageKey(key);
        }
    }
    void RegisterClassTransferDataHandle() override
    {
        for (const QString& key : transferKeys) {
            RegisterClassTransferDataKey(key);
        }
    }
    void OnBeginCloseRoom() override { g_calls << m_name + ":OnBeginCloseRoom"; }
    void OnConsistentStorageNotify(quint64 classId, quint8 operate, quint64 owner, QString key,
                                   QString value) override
    {
        // The key and value are filled in by one call, so a percent sign in the key would not be
        // taken for a place to fill. The 8-bit operate is promoted to int and printed as a number,
        // as in "m0:storage 9 2".
        g_calls << QStringLiteral("%1:storage %2 %3 %4 %5=%6")
                       .arg(m_name)
                       .arg(classId)
                       .arg(operate)
                       .arg(owner)
                       .arg(key, value);
        // Called after the line is recorded, so the delivery is on the list even when the callback
        // shuts the area down.
        Notified();
    }
    void OnClassTransferDataKeyValueNotify(quint16 a, quint64 b, quint64 c, quint8 d, quint64 e, quint64 f,
                                           QString key, QString value) override
    {
        // The records made by Transfer have a different number in each field, so two swapped
        // arguments would change the recorded line.
        g_calls << QStringLiteral("%1:transfer %2 %3 %4 %5 %6 %7 %8=%9")
                       .arg(m_name)
                       .arg(a)
                       .arg(b)
                       .arg(c)
                       .arg(d)
                       .arg(e)
                       .arg(f)
                       .arg(key, value);
        Notified();
    }
    void OnUserDefineDataNotify(quint64 classId, quint64 sender, long type, QString text) override
    {
        g_calls
            << QStringLiteral("%1:user %2 %3 %4 %5").arg(m_name).arg(classId).arg(sender).arg(type).arg(text);
        Notified();
    }

    using RoomModelDelegate::RegisterClassTransferDataKey;

private:
    void Notified()
    {
        // Empty unless a test sets it, and calling an empty std::function throws.
        if (onNotify) {
            onNotify();
        }
    }
    QString m_name;
};

// Has no notification handlers of its own to record; it logs the steps of its life, so a test can
// see how they interleave with those of its model.
class View : public RoomViewDelegate
{
public:
    View(const RoomContext* context, QString name) : RoomViewDelegate(context), m_name(std::move(name)) {}
    void InitView() override { g_calls << m_name + ":InitView"; }
    void UnInitView() override { g_calls << m_name + ":UnInitView"; }
    void RegisterNotify() override { g_calls << m_name + ":RegisterNotify"; }
    void DestroyAllWnd() override { g_calls << m_name + ":DestroyAllWnd"; }
    void OnSize() override { g_calls << m_name + ":OnSize"; }

private:
    QString m_name;
};

// An area whose features the test describes before Init.
class Area : public RoomWidgetDelegate
{
public:
    explicit Area(const RoomContext* context) : RoomWidgetDelegate(context) {}

    std::vector<std::function<void(Model&)>> features;
    // Borrowed pointers for the tests' use; the shared pointers handed to AddModelView do the
    // owning.
    std::vector<Model*> models;

    void RegisterModelViews() override
    {
        int index = 0;
        for (const auto& describe : features) {
            // Model and view share the number: feature 0 becomes m0 and, with the first letter cut
            // off and a v put in front, v0.
            const QString name = QStringLiteral("m%1").arg(index++);
            auto model = std::make_shared<Model>(GetRoomContext(), name);
            auto view = std::make_shared<View>(GetRoomContext(), QStringLiteral("v") + name.mid(1));
            // Runs before Init, because Init is what registers the keys set here.
            describe(*model);
            // Both directions are linked before Init, so the model already has its view when it
            // starts.
            model->SetRoomView(view);
            view->SetRoomModel(model);
            model->Init(this);
            AddModelView(model, view);
            models.push_back(model.get());
        }
    }
};

std::unique_ptr<ConsistentStorageNotify_S2C> Storage(std::initializer_list<const wchar_t*> keys)
{
    auto record = std::make_unique<ConsistentStorageNotify_S2C>();
    record->classId = 9;
    record->operate = 2;
    // Teachers' writes (role style 1 over 100, 101, ...): every rule obeys them.
    int64_t owner = (int64_t(1) << 56) | 100;
    for (const wchar_t* key : keys) {
        KeyValueEx item;
        item.key = key;
        item.value = L"v";
        // Items get owners 100, 101, 102 and so on, so an expected line also tells which item it
        // came from.
        item.ownerId = owner++;
        record->items.push_back(item);
    }
    return record;
}

// Live and playback records have the same field names, so one template fills both and any
// difference in routing comes from the record type.
template <typename Record> std::unique_ptr<Record> Transfer(const wchar_t* key)
{
    auto record = std::make_unique<Record>();
    record->sourcetype_ = 1;
    record->srcSubClassId = 2;
    record->srcUserId = (int64_t(1) << 56) | 3;
    record->broadcastType = 4;
    record->classId = 5;
    record->subClassId = 6;
    record->key = key;
    record->value = L"x";
    return record;
}

std::unique_ptr<ClassUserDefineData_S2C> UserData(uint8_t type)
{
    auto record = std::make_unique<ClassUserDefineData_S2C>();
    record->classId = 9;
    // The user id carries the role style in its high bits, here 1 over user 77; the expected
    // sender must be built the same way.
    record->uid = (int64_t(1) << 56) | 77;
    record->key = type;
    record->value = L"go";
    return record;
}

class RoutingTest : public ::testing::Test
{
protected:
    // The list is global and outlives a test, so lines of an earlier test would otherwise show up
    // in this one.
    void SetUp() override { g_calls.clear(); }

    TestCourse course;
    TestUser user;
    // Built from the addresses of the two members above, which therefore have to stay declared
    // before it.
    TestContext context{&course, &user};
};

TEST_F(RoutingTest, InitOrderAndUnInitOrder)
{
    Area area(&context);
    area.features = {[](Model&) {}};
    area.Init();
    // The model is ready and observing before its view starts, so the view can rely on it from
    // InitView on.
    EXPECT_EQ(g_calls,
              (QStringList{"m0:InitModel", "m0:RegisterObserver", "v0:InitView", "v0:RegisterNotify"}));
    EXPECT_TRUE(area.models[0]->IsInitialised());
    g_calls.clear();
    area.OnBeginCloseRoom();
    area.OnSize();
    // When closing begins the model hears of it before the view's windows are destroyed. OnSize
    // goes to the view.
    EXPECT_EQ(g_calls, (QStringList{"m0:OnBeginCloseRoom", "v0:DestroyAllWnd", "v0:OnSize"}));
    g_calls.clear();
    area.UnInit();
    // The reverse direction: the view goes first, while its model still stands, and the model
    // stops observing before it is taken down.
    EXPECT_EQ(g_calls, (QStringList{"v0:UnInitView", "m0:UnRegisterObserver", "m0:UnInitModel"}));
}

TEST_F(RoutingTest, ConsistentStorageIsContainedAndCaseSensitive)
{
    Area area(&context);
    area.features = {[](Model& m) { m.storageKeys = QStringList{"teacher_big_video_"}; },
                     [](Model& m) {
                         // This model registers two texts, so an item that contains both is
                         // delivered to it twice.
                         m.storageKeys = QStringList{"teacher_big_video_", "BigVideo_"};
                     }};
    area.Init();
    g_calls.clear();
    area.OnConsistentStorageNotify(
        room::Read(*Storage({L"teacher_big_video_12", L"BigVideo_teacher_big_video_",
                             L"Teacher_big_video_BigVideo_1", L"nobody"})));
    const QString t = QString::number((quint64(1) << 56) | 100);
    const QString t1 = QString::number((quint64(1) << 56) | 101);
    const QString t2 = QString::number((quint64(1) << 56) | 102);
    // Items are taken in order, and for each the models in order. The second item contains both
    // texts: once for m0, twice for m1. The third starts with a capital T, so just BigVideo_
    // matches and m0 gets nothing. The fourth matches neither text.
    EXPECT_EQ(g_calls, (QStringList{
                           "m0:storage 9 2 " + t + " teacher_big_video_12=v",
                           "m1:storage 9 2 " + t + " teacher_big_video_12=v",
                           "m0:storage 9 2 " + t1 + " BigVideo_teacher_big_video_=v",
                           "m1:storage 9 2 " + t1 + " BigVideo_teacher_big_video_=v",
                           "m1:storage 9 2 " + t1 + " BigVideo_teacher_big_video_=v",
                           "m1:storage 9 2 " + t2 + " Teacher_big_video_BigVideo_1=v",
                       }));
}

TEST_F(RoutingTest, TransferKeysAreExactAndPlaybackReachesTheSameModels)
{
    Area area(&context);
    const QString key = QStringLiteral("TRANSFER_KEY_PLAY_VIDEO");
    // The model in the middle registers nothing, so a delivery to all models would show up as m1.
    area.features = {[&](Model& m) { m.transferKeys = QStringList{key}; }, [](Model&) {},
                     [&](Model& m) { m.transferKeys = QStringList{key}; }};
    area.Init();
    g_calls.clear();
    area.OnClassTransferDataNotify(
        room::Read(*Transfer<ClassTransferDataNotify>(L"TRANSFER_KEY_PLAY_VIDEO")));
    // Another case, and below a longer key: neither may add a line, so the list still holds just
    // the two deliveries of the first record.
    area.OnClassTransferDataNotify(
        room::Read(*Transfer<ClassTransferDataNotify>(L"transfer_key_play_video")));
    area.OnClassTransferDataNotify(
        room::Read(*Transfer<ClassTransferDataNotify>(L"TRANSFER_KEY_PLAY_VIDEO2")));
    const QStringList live = g_calls;
    const QString sender = QString::number((quint64(1) << 56) | 3);
    EXPECT_EQ(live, (QStringList{"m0:transfer 1 2 " + sender + " 4 5 6 TRANSFER_KEY_PLAY_VIDEO=x",
                                 "m2:transfer 1 2 " + sender + " 4 5 6 TRANSFER_KEY_PLAY_VIDEO=x"}));
    g_calls.clear();
    area.OnClassTransferDataNotify(
        room::Read(*Transfer<ClassCommPlayBackNotice>(L"TRANSFER_KEY_PLAY_VIDEO")));
    // The playback record has to give the same lines in the same order, so models need no separate
    // handling for it.
    EXPECT_EQ(g_calls, live);
}

TEST_F(RoutingTest, UserDataByTypeZeroToTwoFiftyFive)
{
    Area area(&context);
    // 256 and -1 lie outside the types a record can carry and must have no effect.
    area.features = {[](Model& m) { m.userKeys = {153, 1, 256, -1}; }};
    area.Init();
    g_calls.clear();
    area.OnUserDefineDataNotify(room::Read(*UserData(153)));
    area.OnUserDefineDataNotify(room::Read(*UserData(1)));
    // 256 cut down to a byte would be 0, so this record would reach the model if the registration
    // wrapped round instead of being refused.
    area.OnUserDefineDataNotify(room::Read(*UserData(0)));
    const QString sender = QString::number((quint64(1) << 56) | 77);
    EXPECT_EQ(g_calls, (QStringList{"m0:user 9 " + sender + " 153 go", "m0:user 9 " + sender + " 1 go"}));
}

TEST_F(RoutingTest, InitTwiceRegistersOnceAndNothingArrivesOnceUnInitBegan)
{
    Area area(&context);
    area.features = {[](Model& m) { m.transferKeys = QStringList{kKey}; }};
    area.Init();
    // A second Init must not register the key again; otherwise the record below would arrive
    // twice.
    area.models[0]->Init(&area);
    g_calls.clear();
    area.OnClassTransferDataNotify(room::Read(*Transfer<ClassTransferDataNotify>(kWideKey)));
    EXPECT_EQ(g_calls.size(), 1);

    // A second area whose first model un-initialises the area from inside a
    // notification: the second model is not reached, and nothing dangles.
    Area closing(&context);
    closing.features = {[&closing](Model& m) {
                            m.transferKeys = QStringList{kKey};
                            // UnInit runs while the area is still walking its receivers, so the
                            // walk has to notice the change before it gets to the second model.
                            m.onNotify = [&closing] { closing.UnInit(); };
                        },
                        [](Model& m) { m.transferKeys = QStringList{kKey}; }};
    closing.Init();
    g_calls.clear();
    closing.OnClassTransferDataNotify(room::Read(*Transfer<ClassTransferDataNotify>(kWideKey)));
    // UnInit writes its own lines to the list as well, hence the filter. The key is in capitals,
    // so the lower-case word matches the tag alone.
    EXPECT_EQ(g_calls.filter("transfer").size(), 1);
    // value(0) gives an empty string for an empty list, so a missing delivery fails here instead
    // of reading out of range.
    EXPECT_TRUE(g_calls.filter("transfer").value(0).startsWith("m0:transfer"));
    g_calls.clear();
    // After UnInit neither kind of notification may reach a model, even if the caller still holds
    // the area.
    closing.OnClassTransferDataNotify(room::Read(*Transfer<ClassTransferDataNotify>(kWideKey)));
    closing.OnUserDefineDataNotify(room::Read(*UserData(1)));
    EXPECT_TRUE(g_calls.isEmpty());
}

TEST_F(RoutingTest, AHandlerRegisteringDuringItsNotificationIsSafe)
{
    Area area(&context);
    area.features = {[](Model& m) { m.transferKeys = QStringList{kKey}; }};
    area.Init();
    Model* model = area.models[0];
    int registrations = 0;
    // Growing a list can move its storage, so a walk that held on to the old place would read
    // freed memory.
    model->onNotify = [model, &registrations] {
        // Each call grows the list being walked.
        for (int i = 0; i < 50; ++i) {
            model->RegisterClassTransferDataKey(kKey);
        }
        ++registrations;
    };
    g_calls.clear();
    area.OnClassTransferDataNotify(room::Read(*Transfer<ClassTransferDataNotify>(kWideKey)));
    // The 50 entries added during the notification wait for the next one; were they served at
    // once, the callback would run again and add still more.
    EXPECT_EQ(registrations, 1);
    g_calls.clear();
    // Taken away so that the next notification adds no further entries and the count stays fixed.
    model->onNotify = nullptr;
    area.OnClassTransferDataNotify(room::Read(*Transfer<ClassTransferDataNotify>(kWideKey)));
    // One entry from Init plus 50 from the callback: direct registration does not merge
    // duplicates, so the model hears the record 51 times.
    EXPECT_EQ(g_calls.size(), 51);
}

TEST_F(RoutingTest, AreasInCreationOrder)
{
    Area first(&context);
    Area second(&context);
    first.features = {[](Model& m) { m.userKeys = {1}; }};
    second.features = {[](Model& m) { m.userKeys = {1}; }, [](Model& m) { m.userKeys = {1}; }};
    first.Init();
    second.Init();
    g_calls.clear();
    // The controller hands each notification to every area in turn.
    for (Area* area : {&first, &second}) {
        area->OnUserDefineDataNotify(room::Read(*UserData(1)));
    }
    // ASSERT instead of EXPECT, because the lines below index the list.
    ASSERT_EQ(g_calls.size(), 3);
    // Names start again at m0 in each area, so m0, m0, m1 means the first area's one model and
    // then the second area's two, in the order they were made.
    EXPECT_TRUE(g_calls[0].startsWith("m0:"));
    EXPECT_TRUE(g_calls[1].startsWith("m0:"));
    EXPECT_TRUE(g_calls[2].startsWith("m1:"));
}

TEST_F(RoutingTest, GuestAndRoleDescription)
{
    // The using lines make the two inherited methods public in the probe so that the test can call
    // them.
    struct Probe : RoomModelDelegate
    {
        using RoomDelegate::GetUserRoleDesc;
        using RoomDelegate::IsGuest;
        explicit Probe(const RoomContext* context) : RoomModelDelegate(context) {}
    };
    // Guest and anonymous are separate answers: 176 is described as anonymous but is no guest,
    // while 64 and 3 are both. Of the roles here, just 1 and 5 have a description of their own.
    const struct
    {
        int role;
        bool guest;
        const char* desc;
    } rows[] = {{5, false, "student"},
                {1, false, "teacher"},
                {176, false, "anonymous"},
                {64, true, "anonymous"},
                {3, true, "anonymous"}};
    for (const auto& row : rows) {
        // A new course and context per row, so no role carries over from the row before.
        TestCourse c;
        c.ints[10003] = row.role;
        TestContext ctx(&c, &user);
        Probe probe(&ctx);
        EXPECT_EQ(probe.IsGuest(), row.guest) << row.role;
        EXPECT_EQ(probe.GetUserRoleDesc(), QString::fromLatin1(row.desc)) << row.role;
    }
}

} // namespace
