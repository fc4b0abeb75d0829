// Version roll-back against the back-end stand-in: the offer for this build
// only, the signed page package and installer, a roll-back asked for before
// the installer arrived, packages that do not verify or would unpack
// outside their folder, and the submissions.
#include "ClientTestSupport.h"
#include "common/AppPaths.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"
#include "update/VerBack.h"
#include "utils/Tools.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <minizip/zip.h>

namespace {

QByteArray MakeZip(const QList<QPair<QByteArray, QByteArray>>& entries)
{
    const QString path = testsupport::TempHome() + "/made.zip";
    QFile::remove(path);
    zipFile zip = zipOpen64(path.toLocal8Bit().constData(), APPEND_STATUS_CREATE);
    for (const auto& entry : entries) {
        zip_fileinfo info{};
        zipOpenNewFileInZip64(zip, entry.first.constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                              Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0);
        zipWriteInFileInZip(zip, entry.second.constData(), unsigned(entry.second.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
}

class FakePage : public IVerBackPage
{
public:
    explicit FakePage(QStringList* scripts) : m_scripts(scripts) {}
    void ShowPage(const QString& path) override { shown = path; }
    void RunScript(const QString& script) override { m_scripts->append(script); }
    bool IsPageVisible() const override { return !shown.isEmpty(); }
    void ClosePage() override { shown.clear(); }
    QString shown;

private:
    QStringList* m_scripts;
};

class Rollback : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
        const QString testMode = AppPaths::TestModeIniPath();
        AppPaths::EnsureDir(AppPaths::UserDataDir());
        Tools::WriteIni(testMode, "TestMode/PlainHttp", "1");
        Tools::WriteIni(testMode, "TestMode/MainApiHost", QString("127.0.0.1:%1").arg(backend.HttpPort()));
        IniManager::SetCommonConfigIniValue("/UPDATE/PackageKeyFile",
                                            backend.DataDir() + "/package_key.pub.pem");
        DataProvider::GetInstance()->SetUserSource(&user);
        QDir().mkpath(backend.DataDir() + "/packages");
        IniManager::GetRollBackHtmlResPath(zipFolder);
        IniManager::GetRollBackInstallPackPath(installerFolder);
    }
    void TearDown() override { DataProvider::GetInstance()->SetUserSource(nullptr); }

    void Serve(const QString& name, const QByteArray& bytes)
    {
        QFile file(backend.DataDir() + "/packages/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    void Offer(const QString& gray, const QString& zip, const QString& installer)
    {
        QFile file(backend.DataDir() + "/rollback.json");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QJsonObject offer{{"gray_version", gray}, {"rollback_version", "5.1.0.0"}};
        if (!zip.isEmpty()) {
            offer["zip"] = zip;
        }
        if (!installer.isEmpty()) {
            offer["installer"] = installer;
        }
        file.write(QJsonDocument(offer).toJson());
    }

    clienttest::TestUser user{20001, "student1", "token-student1", 0};
    testsupport::BackendProcess backend;
    QString zipFolder;
    QString installerFolder;
};

TEST_F(Rollback, OfferForThisBuildAndAnEarlyRollback)
{
    Serve("verback.page.zip", MakeZip({{"index.html", "<html>form</html>"}, {"js/app.js", "1"}}));
    Serve("setup-5.1.bin", QByteArray(100000, 'i'));
    Offer("5.2.0.16", "verback.page.zip", "setup-5.1.bin");
    QFile stale(installerFolder + "/old-setup.bin");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();

    QStringList scripts;
    FakePage* page = nullptr;
    VerBackController controller(nullptr, [&](QWidget*) { return page = new FakePage(&scripts); });
    VerBackModel* model = controller.Model();
    QStringList started;
    int starts = 0;
    model->SetLauncher([&](const QString& program, const QStringList& arguments) {
        ++starts;
        started = QStringList{program} + arguments;
        return true;
    });
    QSignalSpy button(&controller, &VerBackController::emitShowVerBackBtn);
    // The page closes asking for the roll-back before the installer is there.
    QObject::connect(model, &VerBackModel::emitShowBackButton, model,
                     [&] { controller.OnPageCall("BackVersion_Close", R"({"rollback":1})"); });
    controller.RequestVerBackInfo();
    EXPECT_FALSE(stale.exists()) << "left-overs of earlier runs are removed";

    ASSERT_TRUE(testsupport::WaitFor([&] { return starts == 1 && !model->PagePath().isEmpty(); }, 10000));
    EXPECT_EQ(button.size(), 1);
    EXPECT_EQ(started, (QStringList{installerFolder + "/setup-5.1.bin", "/S", "/Quiet"}));
    EXPECT_EQ(model->PagePath(),
              zipFolder + "/verback/index.html#/?curver=5.2.0.16&greyver=5.2.0.16&rollbackver=5.1.0.0");
    EXPECT_TRUE(QFile::exists(zipFolder + "/verback/js/app.js"));

    controller.OnShowVerBackWebPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->shown, model->PagePath());
    controller.OnPageCall("BackVersion_Back", "x");
    controller.OnPageCall("BackVersion_Close", R"({"rollback":0})");
    EXPECT_EQ(starts, 1);

    // The package already on disk is unpacked again, without a download,
    // and replaces the earlier folder.
    QFile extra(zipFolder + "/verback/extra.txt");
    ASSERT_TRUE(extra.open(QIODevice::WriteOnly));
    extra.close();
    VerBackModel again;
    again.RequestVerBackInfo();
    ASSERT_TRUE(testsupport::WaitFor([&] { return !again.PagePath().isEmpty(); }, 10000));
    EXPECT_FALSE(extra.exists());
}

TEST_F(Rollback, NothingForAnotherBuildOrABadPackage)
{
    struct Case
    {
        const char* what;
        QString gray;
        QByteArray zip;
        bool tamperInstaller;
    };
    const QByteArray goodZip = MakeZip({{"index.html", "ok"}});
    const Case cases[] = {
        {"another build", "5.2.0.15", goodZip, false},
        {"zip slip", "5.2.0.16", MakeZip({{"index.html", "ok"}, {"../../escaped.txt", "out"}}), false},
        {"tampered installer", "5.2.0.16", goodZip, true},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString zipName = QString("p%1.zip").arg(round);
        const QString installerName = QString("setup%1.bin").arg(round++);
        Serve(zipName, c.zip);
        Serve(installerName, QByteArray(5000, 's'));
        Offer(c.gray, zipName, installerName);
        VerBackModel model;
        int starts = 0;
        model.SetLauncher([&](const QString&, const QStringList&) { return ++starts, true; });
        QSignalSpy button(&model, &VerBackModel::emitShowBackButton);
        model.RequestVerBackInfo();
        if (c.gray != "5.2.0.16") {
            // The offer's reply is the last thing that comes.
            EXPECT_FALSE(testsupport::WaitFor([&] { return !button.isEmpty(); }, 1000));
            EXPECT_TRUE(model.InstallerPath().isEmpty());
            continue;
        }
        ASSERT_TRUE(testsupport::WaitFor([&] { return !button.isEmpty() && !model.IsInstallerDownloading(); },
                                         10000));
        if (c.tamperInstaller) {
            // Changed on disk after it arrived: checked again when started.
            QFile installer(model.InstallerPath());
            ASSERT_TRUE(installer.open(QIODevice::Append));
            installer.write("x");
        }
        model.OnCloseSubmitWebPage(R"({"rollback":1})");
        EXPECT_EQ(starts, c.tamperInstaller ? 0 : 1);
        if (c.tamperInstaller) {
            EXPECT_FALSE(QFile::exists(model.InstallerPath())) << "a refused installer is not kept";
        } else {
            // The unsafe entry was refused before anything was written.
            EXPECT_TRUE(model.PagePath().isEmpty());
            EXPECT_FALSE(QFile::exists(QDir::cleanPath(zipFolder + "/../escaped.txt")));
            EXPECT_FALSE(QFile::exists(QDir::cleanPath(zipFolder + "/../../escaped.txt")));
        }
    }
}

TEST_F(Rollback, SubmissionsAnswerThePage)
{
    Serve("a.zip", MakeZip({{"index.html", "ok"}}));
    Offer("5.2.0.16", "a.zip", "");
    QStringList scripts;
    VerBackController controller(nullptr, [&](QWidget*) { return new FakePage(&scripts); });
    controller.RequestVerBackInfo();
    ASSERT_TRUE(testsupport::WaitFor([&] { return !controller.Model()->PagePath().isEmpty(); }, 10000));
    controller.OnShowVerBackWebPage();

    QFile refuse(backend.DataDir() + "/rollback_submit_refuse");
    ASSERT_TRUE(refuse.open(QIODevice::WriteOnly));
    refuse.write("busy ', \"x\"); alert(1); //\n");
    refuse.close();
    const QString form = "reason=too slow & crashes+more=yes";
    controller.OnPageCall("BackVersion_Submit", form);
    ASSERT_TRUE(testsupport::WaitFor([&] { return scripts.size() == 1; }, 10000));
    controller.OnPageCall("BackVersion_Submit", form);
    ASSERT_TRUE(testsupport::WaitFor([&] { return scripts.size() == 2; }, 10000));

    EXPECT_EQ(scripts[0], VerBackController::SubmitAnswerScript(1, "busy ', \"x\"); alert(1); //"));
    EXPECT_EQ(
        scripts[0],
        R"(comm_type_get("BackVersion_Submit","{\"ret\":1, \"msg\":\"busy ', \\\"x\\\"); alert(1); //\"}"))");
    EXPECT_TRUE(scripts[1].startsWith(R"(comm_type_get("BackVersion_Submit","{\"ret\":0, )"))
        << scripts[1].toStdString();

    // The form text arrives whole: Base64 survives the form encoding.
    QFile kept(backend.DataDir() + "/rollback_submissions.jsonl");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    const QJsonObject line = QJsonDocument::fromJson(kept.readLine()).object();
    EXPECT_EQ(QByteArray::fromBase64(line["data"].toString().toLatin1()), form.toUtf8());
    EXPECT_EQ(line["rollback_buildver"].toString(), "5.1.0.0");
}

} // namespace
