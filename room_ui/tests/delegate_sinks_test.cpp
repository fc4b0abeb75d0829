// A model's class-manager sink through RoomDelegate, on the façade signed in
// against the back-end stand-in on loopback.
#include "bus/BroadcastSignalManager.h"
#include "bus/LoginStates.h"
#include "config/IniManager.h"
#include "helpers/RoomRecords.h"
#include "imora/ClassEntryRecords.h"
#include "imora/IClassMgr.h"
#include "records/IQZUser.h"
#include "room_ui/RoomDelegate.h"
#include "svc/SVCManager.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QJsonObject>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr quint64 kClassId = 900001;
constexpr int kWaitMs = 15000;

class EntryModel : public RoomModelDelegate, public IClassSink
{
public:
    explicit EntryModel(const RoomContext* context) : RoomModelDelegate(context) {}
    int OnEnterClass(const ClassEnter_S2C*) override
    {
        ++entries;
        return 0;
    }
    void RegisterObserver() override { AddClassMgrSink(this); }
    void UnRegisterObserver() override { RemoveClassMgrSink(this); }
    int entries = 0;
};

// Counts the replies on a sink of the test's own.
class Counter : public IClassSink
{
public:
    int OnEnterClass(const ClassEnter_S2C*) override
    {
        ++entries;
        return 0;
    }
    int entries = 0;
};

TEST(DelegateSinksTest, AModelsSinkFollowsItsObserverRegistration)
{
    testsupport::BackendProcess backend;
    testsupport::BackendProcess::Options options;
    options.keysFile = testsupport::SourceDir() + "/signalling/keys/default_keys.txt";
    ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();
    IniManager::SetCommonConfigIniValue("/HTTPHOST/LbsHost", "127.0.0.1");
    IniManager::SetCommonConfigIniValue("/HTTPHOST/LbsPorts", QString::number(backend.SignallingPort()));
    IniManager::SetCommonConfigIniValue("/HTTPHOST/LbsFallbacks", "");

    std::vector<int> states;
    QObject receiver;
    QObject::connect(BroadcastSignalManager::GetInstance(),
                     &BroadcastSignalManager::signal_IServiceLoginCallback_OnLoginStateChanged, &receiver,
                     [&states](QZLoginState state, const QString&) { states.push_back(state); });
    SVCManager* facade = SVCManager::GetInstance();
    const QJsonObject user{
        {"nickName", "student"}, {"userImg", ""},
        {"type", "stu"},         {"chatToken", QString::fromUtf8(backend.MemberToken(20001))},
        {"relId", 20001},        {"roleStyle", 0}};
    ASSERT_TRUE(facade->GetEditableQZUser()->ParseUserInfo(user));
    ASSERT_TRUE(facade->LoginQZServer(false));
    ASSERT_TRUE(testsupport::WaitFor(
        [&] { return std::find(states.begin(), states.end(), QZ_LOGIN_SIGNED_IN) != states.end(); },
        kWaitMs));

    TestCourse course;
    TestUser me;
    TestContext context(&course, &me);
    EntryModel model(&context);
    model.Init(nullptr);
    Counter counter;
    IClassMgr* classMgr = facade->GetClassMgr();
    ASSERT_NE(classMgr, nullptr);
    classMgr->AddSink(&counter);

    ClassEnter3_C2S enter;
    enter.firstId = 20001;
    enter.classId = static_cast<int64_t>(kClassId);
    enter.nickName = L"student1";
    classMgr->EnterClass3(&enter);
    ASSERT_TRUE(testsupport::WaitFor([&] { return counter.entries == 1 && model.entries == 1; }, kWaitMs));

    // Un-initialised, the model is off the class manager.
    model.UnInit();
    classMgr->EnterClass3(&enter);
    ASSERT_TRUE(testsupport::WaitFor([&] { return counter.entries == 2; }, kWaitMs));
    EXPECT_EQ(model.entries, 1);

    classMgr->RemoveSink(&counter);
    facade->LogoutQZServer();
}

} // namespace
