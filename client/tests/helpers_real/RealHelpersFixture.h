#pragma once

// The main window with the real helper programs beside it (the product's
// program folder), against the back-end stand-in, signed in through the
// client's own sign-in.
#include "ClientTestSupport.h"
#include "StandInSettings.h"
#include "common/AppPaths.h"
#include "config/IniManager.h"
#include "content/StackedContentWidget.h"
#include "data/DataProvider.h"
#include "log/LogManager.h"
#include "mainframe/MainFrame.h"
#include "mainframe/MainFrameServices.h"
#include "mainframe/MonitorServer.h"
#include "mainframe/WindowJobs.h"
#include "signin/LoginManager.h"
#include "svc/SVCManager.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"
#include "ui/MainUIOperation.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSettings>
#include <functional>
#include <gtest/gtest.h>

inline constexpr int kWaitMs = 40000;

// The product's own layout: the probes are the programs beside the tests.
class BesideServices : public MainFrameServices
{
public:
    QString ProgramFolder() const override { return testsupport::BinDir(); }
    QString RelayServerName() const override { return testsupport::TempHome() + "/relay"; }
};

class RealProbes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::BackendProcess::Options options;
        options.keysFile = testsupport::SourceDir() + "/signalling/keys/default_keys.txt";
        ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();
        ASSERT_TRUE(clienttest::PointAtStandIn(backend, studentClient));
        clienttest::InstallEnglish();
        LogManager::InitInstance({LogManager::LOG_MAIN});
        IniManager::SetSubConfigIniValue("/User/agreement", "1");
        monitor = std::make_unique<MonitorServer>();
        MainFrameParts parts = MainFrameParts::Defaults();
        parts.tellMonitor = [m = monitor.get()](const QJsonObject& message) { m->Tell(message); };
        parts.services = std::make_shared<BesideServices>();
        parts.exitProcess = [](int) {};
        parts.quitApplication = []() {};
        frame = std::make_unique<MainFrame>(1.0, QPoint(0, 0), parts);
        jobs = std::make_unique<WindowJobs>(*frame, parts);
        auto* stack = qobject_cast<StackedContentWidget*>(frame->ContentStack());
        ASSERT_NE(stack, nullptr);
        ASSERT_TRUE(testsupport::WaitFor(
            [&]() { return stack->currentIndex() == StackedContentWidget::kLoginPage; }, kWaitMs));
    }
    void TearDown() override
    {
        SVCManager::GetInstance()->LogoutQZServer();
        login.reset();
        jobs.reset();
        frame.reset();
        LogManager::UninitInstance();
        // The next test of this process may be the teacher client.
        IniManager::SetCommonConfigIniValue("/CLIENT/StudyCenter", "0");
        DataProvider::GetInstance()->SetStudyCenter(false);
    }
    static QString Logs()
    {
        LogManager::Flush();
        QFile file(LogManager::LogFilePath(LogManager::LOG_MAIN));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    static bool WaitForLog(const QString& text, int count = 1)
    {
        return testsupport::WaitFor([&]() { return Logs().count(text) >= count; }, kWaitMs);
    }
    // The other clients of a test run start and end in the same program
    // folder and end its helpers by name as they go: a helper ended that way
    // before it showed text is started again through the client's own path.
    static bool LoggedDespiteOthers(const QString& text, const QString& endedText,
                                    const std::function<void()>& restart)
    {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const int ended = Logs().count(endedText);
            testsupport::WaitFor([&]() { return Logs().contains(text) || Logs().count(endedText) > ended; },
                                 kWaitMs);
            if (Logs().contains(text)) {
                return true;
            }
            restart();
        }
        return false;
    }
    void SignIn(const QString& account = QStringLiteral("student1"))
    {
        login = std::make_unique<LoginManager>();
        login->setStrAccount(account);
        login->setStrPassWord(backend.Password(account));
        login->setStrAreaCode("86");
        login->startAccountLogin();
    }
    int Post(const QString& path, const QByteArray& json)
    {
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(QString("http://127.0.0.1:%1%2").arg(backend.HttpPort()).arg(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        request.setRawHeader(testsupport::BackendProcess::AdminHeader(), backend.AdminSecret());
        QNetworkReply* reply = network.post(request, json);
        testsupport::WaitFor([&]() { return reply->isFinished(); }, 10000);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        return status;
    }

    testsupport::BackendProcess backend;
    std::unique_ptr<MonitorServer> monitor;
    std::unique_ptr<MainFrame> frame;
    std::unique_ptr<WindowJobs> jobs;
    std::unique_ptr<LoginManager> login;
    bool studentClient = true;
};

// The teacher client.
class RealMonitor : public RealProbes
{
protected:
    RealMonitor() { studentClient = false; }
};
