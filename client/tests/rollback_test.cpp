// Version roll-back against the back-end stand-in: the offer for this build
// only, the signed page package and installer, a roll-back asked for before
// the installer arrived, packages that do not verify or would unpack
// outside their folder, and the submissions.
#include "ClientTestSupport.h"
#include "StandInSettings.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"
#include "update/VerBack.h"
#include "update/VerBackWebPage.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QUrl>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

using clienttest::MakeZip;

// Runs the roll-back model and its controller against a back-end process and checks which packages
// are fetched, unpacked, started or refused. The fixture starts the back end and signs a user in;
// a test then puts packages and an offer into the back end's data folder, asks for the offer and
// waits for signals or state to change. The controller gets its page from a factory, so a fake
// page can record the path shown and the scripts run. The page tests at the end use no back end:
// they check how a local path becomes an address and who deletes the page when.
class FakePage : public IVerBackPage
{
public:
    // The list is borrowed and must outlive the page. The tests declare it before the controller,
    // so it is destroyed after it.
    explicit FakePage(QStringList* scripts) : m_scripts(scripts) {}
    void ShowPage(const QString& path) override { shown = path; }
    void RunScript(const QString& script) override { m_scripts->append(script); }
    // The recorded path doubles as the visible state: ShowPage fills it and ClosePage empties it.
    bool IsPageVisible() const override { return !shown.isEmpty(); }
    void ClosePage() override { shown.clear(); }
    QString shown;

private:
    QStringList* m_scripts;
};

class Rollback : public ::testing::Test
{
protected:
    // The back end has to run before its token can be asked for, so the user is filled in again
    // here. A fatal failure in SetUp keeps the test body from running, while TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
        user = clienttest::TestUser{20001, "student1", backend.Token(QStringLiteral("student1")), 0};
        ASSERT_TRUE(clienttest::PointUpdatesAtStandIn(backend));
        DataProvider::GetInstance()->SetUserSource(&user);
        IniManager::GetRollBackHtmlResPath(zipFolder);
        IniManager::GetRollBackInstallPackPath(installerFolder);
    }
    // The provider is shared by the whole process and was given the address of a fixture member,
    // so it has to let go before the fixture is destroyed.
    void TearDown() override { DataProvider::GetInstance()->SetUserSource(nullptr); }

    // The file is closed, and so flushed, when the helper returns; the back end, another process,
    // can then read it whole.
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

    clienttest::TestUser user{20001, "student1", QString(), 0}; // its token once the stand-in runs
    testsupport::BackendProcess backend;
    QString zipFolder;
    QString installerFolder;
};

// The button signal is answered at once with a close call that asks for the roll-back. The model
// has to remember that wish and start the installer by itself once the file is there.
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
    // The assignment inside the factory both hands the page to the controller and keeps its
    // address for the test; it stays null until a page is first shown.
    VerBackController controller(nullptr, [&](QWidget*) { return page = new FakePage(&scripts); });
    VerBackModel* model = controller.Model();
    QStringList started;
    int starts = 0;
    // The launcher is replaced, so no installer really runs. It reports success at once and joins
    // program and arguments into one list for a single comparison.
    model->SetLauncher(
        [&](const QString& program, const QStringList& arguments, std::function<void(bool)> up) {
            ++starts;
            started = QStringList{program} + arguments;
            up(true);
        });
    QSignalSpy button(&controller, &VerBackController::emitShowVerBackBtn);
    // The page closes asking for the roll-back before the installer is there.
    QObject::connect(model, &VerBackModel::emitShowBackButton, model,
                     [&] { controller.OnPageCall("BackVersion_Close", R"({"rollback":1})"); });
    controller.RequestVerBackInfo();
    // No event loop has run since the request, so the clean-up must happen inside the call itself.
    EXPECT_FALSE(stale.exists()) << "left-overs of earlier runs are removed";

    // Both results are waited for together, so it does not matter which of the two packages is
    // ready first.
    ASSERT_TRUE(testsupport::WaitFor([&] { return starts == 1 && !model->PagePath().isEmpty(); }, 10000));
    EXPECT_EQ(button.size(), 1);
    EXPECT_EQ(started, (QStringList{installerFolder + "/setup-5.1.bin", "/S", "/Quiet"}));
    // The versions follow the "#" and so belong to the fragment. The first two are equal because
    // an offer counts only when its gray version is this build's.
    EXPECT_EQ(model->PagePath(),
              zipFolder + "/verback/index.html#/?curver=5.2.0.16&greyver=5.2.0.16&rollbackver=5.1.0.0");
    EXPECT_TRUE(QFile::exists(zipFolder + "/verback/js/app.js"));

    controller.OnShowVerBackWebPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->shown, model->PagePath());
    // Neither call may start the installer again: one is another command, the other says rollback
    // 0. The count stays at 1.
    controller.OnPageCall("BackVersion_Back", "x");
    controller.OnPageCall("BackVersion_Close", R"({"rollback":0})");
    EXPECT_EQ(starts, 1);

    // The package already on disk is unpacked again, without a download,
    // and replaces the earlier folder.
    QFile extra(zipFolder + "/verback/extra.txt");
    ASSERT_TRUE(extra.open(QIODevice::WriteOnly));
    extra.close();
    // A new model starts without a page path, so a filled one shows that it did the work itself.
    // The marker file tells a replaced folder from one that was merely unpacked over.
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
        // Each round has names of its own, p0.zip with setup0.bin, then p1.zip with setup1.bin. A
        // package already on disk is used without a download, so a repeated name could bring back
        // the bytes of an earlier round.
        const QString zipName = QString("p%1.zip").arg(round);
        const QString installerName = QString("setup%1.bin").arg(round++);
        Serve(zipName, c.zip);
        Serve(installerName, QByteArray(5000, 's'));
        Offer(c.gray, zipName, installerName);
        VerBackModel model;
        int starts = 0;
        model.SetLauncher([&](const QString&, const QStringList&, std::function<void(bool)> up) {
            ++starts;
            up(true);
        });
        QSignalSpy button(&model, &VerBackModel::emitShowBackButton);
        model.RequestVerBackInfo();
        // No signal reports an offer that does not apply, so the evidence is a button that stays
        // quiet for a second. The waits further down would never be met for this case.
        if (c.gray != "5.2.0.16") {
            // The offer's reply is the last thing that comes.
            EXPECT_TRUE(testsupport::StaysFalse([&] { return !button.isEmpty(); }, 1000));
            EXPECT_TRUE(model.InstallerPath().isEmpty());
            continue;
        }
        // The button alone is not enough: the installer must have arrived too, since its path is
        // used next and the start is checked right after the call.
        ASSERT_TRUE(testsupport::WaitFor([&] { return !button.isEmpty() && !model.IsInstallerDownloading(); },
                                         10000));
        if (c.tamperInstaller) {
            // Changed on disk after it arrived: checked again when started.
            QFile installer(model.InstallerPath());
            // One byte more, 5001 instead of 5000, makes the file differ from the one that was
            // downloaded. It is closed at the end of this block, before the start is asked for.
            ASSERT_TRUE(installer.open(QIODevice::Append));
            installer.write("x");
        }
        model.OnCloseSubmitWebPage(R"({"rollback":1})");
        // A refused page package does not hold back the installer: the "zip slip" round still
        // starts it once.
        EXPECT_EQ(starts, c.tamperInstaller ? 0 : 1);
        if (c.tamperInstaller) {
            EXPECT_FALSE(QFile::exists(model.InstallerPath())) << "a refused installer is not kept";
        } else {
            // The unsafe entry was refused before anything was written.
            EXPECT_TRUE(model.PagePath().isEmpty());
            // The entry climbs two folders. Unpacked from the verback folder it would land beside
            // zipFolder, and from zipFolder itself one level higher, so both places are checked.
            EXPECT_FALSE(QFile::exists(QDir::cleanPath(zipFolder + "/../escaped.txt")));
            EXPECT_FALSE(QFile::exists(QDir::cleanPath(zipFolder + "/../../escaped.txt")));
        }
    }
}

// The same form is sent twice. The refusal file answers the first with its text, and the second is
// expected to succeed although the test never removes that file.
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
    // The message holds both kinds of quotes and a closing bracket, so it shows whether text
    // survives inside JSON inside a script string. Its final newline is not part of the expected
    // answer.
    refuse.write("busy ', \"x\"); alert(1); //\n");
    refuse.close();
    // The space, "&", "+" and "=" all mean something in form encoding, so text sent as it is would
    // come back changed.
    const QString form = "reason=too slow & crashes+more=yes";
    controller.OnPageCall("BackVersion_Submit", form);
    // The second submission waits for the first answer, which fixes the order of the two scripts.
    ASSERT_TRUE(testsupport::WaitFor([&] { return scripts.size() == 1; }, 10000));
    controller.OnPageCall("BackVersion_Submit", form);
    ASSERT_TRUE(testsupport::WaitFor([&] { return scripts.size() == 2; }, 10000));

    EXPECT_EQ(scripts[0], VerBackController::SubmitAnswerScript(1, "busy ', \"x\"); alert(1); //"));
    // Written out in full to pin both layers of escaping: a quote in the message gets one
    // backslash for the JSON, then that backslash and the quote are each escaped again for the
    // script.
    EXPECT_EQ(
        scripts[0],
        R"(comm_type_get("BackVersion_Submit","{\"ret\":1, \"msg\":\"busy ', \\\"x\\\"); alert(1); //\"}"))");
    EXPECT_TRUE(scripts[1].startsWith(R"(comm_type_get("BackVersion_Submit","{\"ret\":0, )"))
        << scripts[1].toStdString();

    // The form text arrives whole: Base64 survives the form encoding.
    QFile kept(backend.DataDir() + "/rollback_submissions.jsonl");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // Only the first line is read. Both submissions sent the same form, so the comparison holds
    // for either.
    const QJsonObject line = QJsonDocument::fromJson(kept.readLine()).object();
    EXPECT_EQ(QByteArray::fromBase64(line["data"].toString().toLatin1()), form.toUtf8());
    EXPECT_EQ(line["rollback_buildver"].toString(), "5.1.0.0");
}

// A page that is a child window of the main window, like the real one.
class WidgetPage : public QWidget, public IVerBackPage
{
public:
    using QWidget::QWidget;
    void ShowPage(const QString&) override {}
    void RunScript(const QString&) override {}
    bool IsPageVisible() const override { return false; }
    void ClosePage() override {}
};

TEST(RollbackPage, LocalPageAddresses)
{
    const QString root = testsupport::TempHome() + "/pages";
    // The files must exist, because the split depends on it: in "/a#b
    // c/index.html#/?rollbackver=5.1#2" the first "#" belongs to the folder name and the second
    // starts the fragment.
    for (const QString& folder : {QString("/v"), QString("/a#b c")}) {
        QDir().mkpath(root + folder);
        QFile page(root + folder + "/index.html");
        ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    }
    struct Case
    {
        QString path;
        QString file;
        QString fragment;
    };
    const Case cases[] = {
        {root + "/v/index.html", root + "/v/index.html", ""},
        {root + "/v/index.html#/?curver=5.2.0.16&greyver=5.2.0.16&rollbackver=5.1.0.0",
         root + "/v/index.html", "/?curver=5.2.0.16&greyver=5.2.0.16&rollbackver=5.1.0.0"},
        {root + "/a#b c/index.html#/?rollbackver=5.1#2", root + "/a#b c/index.html", "/?rollbackver=5.1#2"},
        // Not unpacked (yet): the first "#" starts the fragment.
        {root + "/gone/index.html#/?x=1", root + "/gone/index.html", "/?x=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        // Strict mode makes a badly encoded address invalid, where the tolerant default would
        // quietly repair it.
        const QUrl url(VerBackWebPage::PageUrl(c.path), QUrl::StrictMode);
        ASSERT_TRUE(url.isValid());
        EXPECT_EQ(url.scheme(), "file");
        EXPECT_EQ(url.toLocalFile().toStdString(), c.file.toStdString());
        // Decoded fully, so that a "#" within the fragment compares as plain text however it was
        // encoded.
        EXPECT_EQ(url.fragment(QUrl::FullyDecoded).toStdString(), c.fragment.toStdString());
    }
}

TEST(RollbackPage, PageGoesLaterAndMayGoWithTheMainWindowFirst)
{
    // The guard turns null whoever deletes the page, so the test can see it go without touching
    // freed memory.
    QPointer<WidgetPage> page;
    const auto factory = [&](QWidget* parent) { return page = new WidgetPage(parent); };
    {
        // On the heap, so that it can be deleted while the controller is still alive.
        auto* mainWindow = new QWidget;
        VerBackController controller(mainWindow, factory);
        controller.OnShowVerBackWebPage();
        ASSERT_FALSE(page.isNull());
        EXPECT_EQ(page->parentWidget(), mainWindow);

        // Released from inside the page's own browser signal: it goes on the
        // next turn of the event loop, and the next show makes a new one.
        controller.OnBrowserCloseComplete();
        EXPECT_FALSE(page.isNull());
        // No event loop is running here, so the pending deletion is carried out by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(page.isNull());
        controller.OnShowVerBackWebPage();
        ASSERT_FALSE(page.isNull());

        // The main window takes its child page along; the controller, which
        // goes after it, must not delete the page a second time.
        delete mainWindow;
        EXPECT_TRUE(page.isNull());
        // Page and parent are both gone by now; hiding must cope with that, and so must the
        // controller's destructor right after.
        controller.OnHideVerBackWebPage();
    }
}

TEST(RollbackPage, APageWhoseBrowserNeverCameGoesWhenClosed)
{
    // No engine runs in this process, so the browser is asked for but
    // never comes, and no close of it will ever be reported.
    QWidget mainWindow;
    // The page needs the controller, and the controller needs the factory first. The factory
    // captures this pointer by reference and reads it only when a page is shown, after it has been
    // set.
    VerBackController* self = nullptr;
    VerBackController controller(&mainWindow,
                                 [&](QWidget* parent) { return new VerBackWebPage(parent, self); });
    self = &controller;
    controller.OnShowVerBackWebPage();
    QPointer<VerBackWebPage> page = mainWindow.findChild<VerBackWebPage*>();
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(page->size(), QSize(VerBackWebPage::kWidth, VerBackWebPage::kHeight));
    page->ShowPage(testsupport::TempHome() + "/index.html#/?curver=5.2.0.16");
    page->ClosePage();
    EXPECT_TRUE(testsupport::WaitFor([&] { return page.isNull(); }, 3000));
    EXPECT_FALSE(mainWindow.findChild<VerBackWebPage*>());
}

} // namespace
