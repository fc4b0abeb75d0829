// The personal centre page: its reply, the constellation table, what the
// back button sends, and the page in the shell against the stand-in.
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "mypell/MyPellWidget.h"
#include "mypell/SexSelection.h"
#include "records/IQZUser.h"
#include "standin/SettingsWriter.h"
#include "student/StudentOutclassWidget.h"
#include "svc/SVCManager.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"
#include "widgets/AnimatedButtons.h"
#include "widgets/ImageCheckBox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTranslator>
#include <gtest/gtest.h>

namespace {

// Builds the reply body as bytes, code 10000 with res inside, so a test can hand it straight to
// OnNetworkResponse and check the page at once, with no server and no wait.
QByteArray Reply(const QJsonObject& res)
{
    return QJsonDocument(QJsonObject{{"code", 10000}, {"res", res}}).toJson(QJsonDocument::Compact);
}

TEST(MyPell, ConstellationTable)
{
    // The dates sit on both sides of a change of sign: 2015-01-19 still gives 魔羯座, 2015-01-20
    // gives 水瓶座. 魔羯座 runs across the year end, so 12-22 and 01-19 must both give it. Wrong
    // separators and impossible dates give an empty name, while 2016-02-29 is a real day in a leap
    // year.
    const std::pair<const char*, const char*> cases[] = {
        {"2015-01-19", "魔羯座"}, {"2015-01-20", "水瓶座"},
        {"2015-03-20", "双鱼座"}, {"2015-03-21", "白羊座"},
        {"2015-12-22", "魔羯座"}, {"2015-12-21", "射手座"},
        {"2015/03/21", ""},       {"", ""},
        {"2015-13-01", ""},       {"2015-00-10", ""},
        {"2015-02-30", ""},       {"2016-02-29", "双鱼座"},
    };
    for (const auto& [date, name] : cases) {
        EXPECT_EQ(MyPellWidget::ConstellationOfBirthday(date), QString::fromUtf8(name)) << date;
    }
}

TEST(MyPell, ReplyTable)
{
    struct Case
    {
        QJsonObject res;
        QString sex;
        QString level; // "" the no-level label
        bool tip;
    };
    // curLevel may come as text or as a number: "3" gives LV.3 and 4 gives LV.4, "-1" gives LV.S
    // and "-99" the no-level label. Sex 1 is 男孩; 0, 2 and a missing value all give 女孩. The tip
    // shows for "student" and "Student" but not for "STUDENT" or " student", so the match neither
    // ignores case altogether nor trims.
    const Case cases[] = {
        {{{"sex", 1}, {"curLevel", "-99"}, {"name", "student"}}, "男孩", "", true},
        {{{"sex", 0}, {"curLevel", "-1"}, {"name", "Student"}}, "女孩", "LV.S", true},
        {{{"sex", 2}, {"curLevel", "3"}, {"name", "STUDENT"}}, "女孩", "LV.3", false},
        {{{"curLevel", ""}, {"name", " student"}}, "女孩", "LV.", false},
        {{{"curLevel", 4}, {"name", 7}}, "女孩", "LV.4", false},
    };
    for (const Case& c : cases) {
        // A new page for each row, so a label left by the row before cannot satisfy the check.
        MyPellWidget page;
        page.OnNetworkResponse(MyPellWidget::kGetUserInfo, 0, Reply(c.res), QVariant());
        EXPECT_TRUE(page.IsLoaded());
        EXPECT_EQ(page.SexText(), c.sex);
        EXPECT_EQ(page.LevelText(), c.level);
        EXPECT_EQ(page.IsTipShown(), c.tip);
    }
    // Failed replies change nothing.
    for (const QByteArray& body : {QByteArray(), QByteArray("<html>"), QByteArray(R"({"code":10000})")}) {
        // The third body has code 10000 but no res, so the code alone does not count as a loaded
        // reply. 女孩 is the text the page starts with.
        MyPellWidget page;
        page.OnNetworkResponse(MyPellWidget::kGetUserInfo, 0, body, QVariant());
        EXPECT_FALSE(page.IsLoaded());
        EXPECT_EQ(page.SexText(), "女孩");
    }
}

TEST(MyPell, BackSendsOnlyWhatChangedHere)
{
    {
        // Never loaded, nothing chosen: nothing to send (not the default sex).
        MyPellWidget page;
        EXPECT_TRUE(page.ChangedFields().isEmpty());
    }
    MyPellWidget page;
    // The loaded values become the base that ChangedFields compares with, so right after a reply
    // the map is empty.
    page.OnNetworkResponse(MyPellWidget::kGetUserInfo, 0,
                           Reply({{"sex", 1}, {"name", "Amy"}, {"birthday", "2015-03-21"}}), QVariant());
    EXPECT_TRUE(page.ChangedFields().isEmpty());
    page.SlotSelectSexText("女孩");
    // The field goes out as a code in text form: 女孩 becomes "2", although the reply carried sex as
    // a number.
    EXPECT_EQ(page.ChangedFields(), (QMap<QString, QString>{{"sex", "2"}}));
    // Choosing the loaded value again takes sex out of the map: what counts is the difference from
    // the reply, not whether the field was touched. Blanks inside the name are dropped as well as
    // those at its ends.
    page.SlotSelectSexText("男孩");
    page.SlotInputEnglishName("  Ann Lee ");
    EXPECT_EQ(page.ChangedFields(), (QMap<QString, QString>{{"nickName", "AnnLee"}}));
    // A name of blanks alone is not sent as an empty name.
    page.SlotInputEnglishName("   ");
    EXPECT_TRUE(page.ChangedFields().isEmpty());
    page.SlotInputEnglishName("Amy");
    page.SlotSelectDate("2015-12-22");
    EXPECT_EQ(page.ChangedFields(), (QMap<QString, QString>{{"birthday", "2015-12-22"}}));
}

TEST(MyPell, ShellShowsTheStandInsStudentAndGoesBack)
{
    testsupport::BackendProcess backend;
    // The backend must run first, because the settings below take their ports and data folder from
    // it, and the user's chatToken is issued by it.
    ASSERT_TRUE(backend.Start(testsupport::BackendProcess::Options())) << backend.Error().toStdString();
    standin::Settings settings;
    settings.ports = {backend.SignallingPort(), backend.HttpPort(), backend.MediaPort()};
    settings.dataDir = backend.DataDir();
    settings.studyCenter = true;
    ASSERT_TRUE(standin::Write(settings, nullptr));
    DataProvider::GetInstance()->SetStudyCenter(true);
    DataProvider::GetInstance()->SetUserSource(SVCManager::GetInstance());
    ASSERT_TRUE(SVCManager::GetInstance()->GetEditableQZUser()->ParseUserInfo(
        {{"userId", 20001.0},
         {"nickName", "student1"},
         {"chatToken", backend.Token(QStringLiteral("student1"))},
         {"roleStyle", 0}}));

    auto* shell = new StudentOutclassWidget(nullptr);
    shell->resize(1600, 1000);
    shell->show();
    shell->OnShowMyPellSlot();
    ASSERT_NE(shell->MyPell(), nullptr);
    EXPECT_EQ(shell->CurrentPage(), StudentOutclassWidget::kPersonalCentre);
    // A QPointer turns null when its widget is destroyed, which lets the test prove further down
    // that going back really deletes the page.
    QPointer<MyPellWidget> page(shell->MyPell());
    ASSERT_TRUE(testsupport::WaitFor([&]() { return page->IsLoaded(); }, 15000));
    EXPECT_EQ(page->EnglishName(), "student1");
    EXPECT_EQ(page->LevelText(), "LV.1");
    EXPECT_EQ(page->SexText(), "男孩");
    // The stand-in's photo replaces the default picture.
    const QImage before = QImage(IniManager::GetImageResFolderPath() + "/mycenter/toko_default_picture.png")
                              .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The picture is polled for separately, since IsLoaded does not say that it has arrived. Both
    // images are brought to one format because QImage counts images of different formats as
    // unequal.
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() {
            return page->CurrentPicture().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied) !=
                   before;
        },
        15000));

    // Values chosen on the page reach the stand-in on back, and the next
    // visit shows them from there.
    page->SlotSelectSexText("女孩");
    page->SlotInputEnglishName(" Ann Lee ");
    page->SlotSelectDate("2016-02-29");
    QTest::mouseClick(page->BackButton(), Qt::LeftButton);
    EXPECT_EQ(shell->CurrentPage(), StudentOutclassWidget::kTimetable);
    EXPECT_EQ(shell->MyPell(), nullptr);
    // The shell drops its pointer at once, but the widget is deleted through a posted event.
    // Sending the DeferredDelete events here makes that happen before the check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(page.isNull());
    // The saved values may still be on their way when the page opens again, so each poll shows the
    // page anew and takes the pointer afresh from the shell, until the reply carries the new name.
    auto shown = [&]() {
        shell->OnShowMyPellSlot();
        page = shell->MyPell();
        return testsupport::WaitFor([&]() { return page->IsLoaded(); }, 15000) &&
               page->EnglishName() == "AnnLee";
    };
    ASSERT_TRUE(testsupport::WaitFor(shown, 15000));
    EXPECT_EQ(page->SexText(), "女孩");
    EXPECT_EQ(page->Birthday(), "2016-02-29");
    // The shell goes first, then the user data and the user source are cleared. Both belong to
    // singletons that outlive this test and would carry over into the next one.
    IStudentOutClassWidget::DestroyOutClass(shell);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SVCManager::GetInstance()->GetEditableQZUser()->Reset();
    DataProvider::GetInstance()->SetUserSource(nullptr);
}

TEST(MyPell, SexDialogAnswersWithTheChoice)
{
    QPointer<SexSelection> dialog = new SexSelection(nullptr);
    // The spy is connected before the clicks, so the count of 1 below covers the dialog's whole
    // life.
    QSignalSpy answer(dialog.data(), &SexSelection::SignalCurSexText);
    dialog->SetCurSex("女孩");
    EXPECT_TRUE(dialog->GirlBox()->isChecked());
    EXPECT_FALSE(dialog->BoyBox()->isChecked());
    dialog->show();
    QTest::mouseClick(dialog->BoyBox(), Qt::LeftButton);
    EXPECT_TRUE(dialog->BoyBox()->isChecked());
    EXPECT_FALSE(dialog->GirlBox()->isChecked());
    QTest::mouseClick(dialog->CertainButton(), Qt::LeftButton);
    ASSERT_EQ(answer.count(), 1);
    EXPECT_EQ(answer.at(0).at(0).toString(), "男孩");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull()); // deletes itself on close

    // Without a main window to cover, the page shows no dialog.
    MyPellWidget page;
    QTest::mouseClick(page.SexButton(), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // topLevelWidgets also lists hidden windows, so a dialog that was made but not shown would be
    // found too.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        EXPECT_FALSE(widget->inherits("SexSelection"));
    }
}

} // namespace
