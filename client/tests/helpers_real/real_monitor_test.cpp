// The teacher client starting the real system monitor beside it (a process
// of its own: the student client's state of the other tests stays apart).
#include "RealHelpersFixture.h"

#include <QLockFile>

TEST_F(RealMonitor, TeacherSignInStartsTheSystemMonitor)
{
    SignIn(QStringLiteral("teacher1"));
    ASSERT_TRUE(WaitForLog("[Info] MainFrame::StartFloatBall")) << Logs().right(3000).toStdString();
    // Its first load report after it has connected (it polls every 10 s).
    ASSERT_TRUE(LoggedDespiteOthers("LocalSocketServer::doPacket device_log", "MainFrame::StartFloatBall 1 ",
                                    [&]() { jobs->Probes().StartFloatBall(); }))
        << Logs().right(3000).toStdString();
    EXPECT_FALSE(Logs().contains("MainFrame::StartFloatBall 0"));
    MainUIOperation::GetInstance()->LogoutUser();
    // Signing out ends it: the lock it holds in the runtime folder is free again.
    EXPECT_TRUE(testsupport::WaitFor(
        []() {
            QLockFile lock(AppPaths::RuntimeDir() + "/QZFloatingBall");
            return lock.tryLock(0);
        },
        kWaitMs));
}
