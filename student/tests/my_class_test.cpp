// The class history (its request, cards, row, course type menu and page in
// the shell) and the personal centre's dialogs (English names, the picture
// upload, the birthday wheels), offscreen against the back-end stand-in.
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "details/ClassDetailsWidget.h"
#include "myclass/MyClassGraphicsScene.h"
#include "myclass/MyClassItems.h"
#include "myclass/MyClassMenu.h"
#include "myclass/MyClassRequestTask.h"
#include "myclass/MyClassWidget.h"
#include "mypell/EnglishNameDialogs.h"
#include "mypell/MyCapture.h"
#include "mypell/MyPellWidget.h"
#include "mypell/RollingBoxes.h"
#include "mypell/SexSelection.h"
#include "records/IQZUser.h"
#include "standin/SettingsWriter.h"
#include "student/StudentOutclassWidget.h"
#include "svc/SVCManager.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"
#include "widgets/AnimatedButtons.h"
#include "widgets/ImageCheckBox.h"
#include "widgets/ImageColorButton.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGraphicsSceneMouseEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>
#include <gtest/gtest.h>

// The dialogs cover the main window, which only the client's main frame
// registers; this test binary has no main frame of its own, so it stands in
// for one.
class MainFrame
{
public:
    // The fixture's TearDown passes nullptr here, so that DataProvider does not keep a pointer to
    // the fixture's widget after that widget is gone.
    static void Register(QWidget* widget) { DataProvider::GetInstance()->SetMainObject(widget); }
};

namespace {

// Upper limit in milliseconds for conditions that depend on a reply from the back-end process, as
// opposed to the 3000 used for animations.
constexpr int kWaitMs = 15000;

// Gives the object as text without line breaks or padding. SetUp also relies on this to splice
// whole lesson objects into the seed file.
QByteArray Json(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A lesson record that varies by id and, where wanted, by course type. The times are fixed and
// 1800 seconds apart, which is half an hour.
QJsonObject Lesson(int id, int type = 1, const QString& typeName = QStringLiteral("1v1"))
{
    return {{"appointId", id},      {"courseType", type},       {"courseTypeName", typeName},
            {"teaName", "Ann"},     {"courseNameCn", "Lesson"}, {"startTime", 1700000000},
            {"endTime", 1700001800}};
}

// Wraps lessons and course types in the envelope of a successful reply: code 10000 with both lists
// under "res". Page({}) is therefore a success without lessons, not a failure.
QByteArray Page(const QJsonArray& list, const QJsonArray& types = {})
{
    return Json({{"code", 10000}, {"res", QJsonObject{{"list", list}, {"lessonTypeList", types}}}});
}

// --- request ---

TEST(MyClassRequest, RepliesTable)
{
    // No request is started in this test. The replies go straight into OnNetworkResponse, so no
    // back end is needed and both signals can be counted right after each call.
    MyClassRequestTask task;
    QSignalSpy classes(&task, &MyClassRequestTask::FinishedGetMyClassInfoSignal);
    QSignalSpy types(&task, &MyClassRequestTask::FinishedGetLessonTypeSignal);
    // The list that travels with a reply holds a load number first and the page second. This task
    // has made no page 1 request, so 0 is the load it accepts; the -1 near the end of the test
    // belongs to another load and is dropped.
    auto reply = [&](int page, const QByteArray& body, unsigned long id = MyClassRequestTask::kTaskId) {
        task.OnNetworkResponse(id, 0, body, QVariantList{0, page});
    };
    struct Case
    {
        const char* what;
        int page;
        QByteArray body;
        bool success;
        int records;
        // The page number that the signal carries. A page whose list has elements reports itself,
        // while a page 3 that is empty or failed reports 2, so that the caller's next request is
        // for page 3 again.
        int reported;
    };
    const QByteArray failure = Json({{"code", 10500}, {"msg", "busy"}});
    const Case cases[] = {
        {"page 1 with lessons", 1, Page({Lesson(1), Lesson(2)}, {QJsonObject{{"type", 1}, {"name", "1v1"}}}),
         true, 2, 1},
        {"page 2 with lessons", 2, Page({Lesson(3)}), true, 1, 2},
        {"page 3 empty", 3, Page({}), true, 0, 2},
        {"page 3 failed", 3, failure, false, 0, 2},
        {"empty body", 3, QByteArray(), false, 0, 2},
        {"not JSON", 3, "<html>", false, 0, 2},
        {"no res", 3, Json({{"code", 10000}}), false, 0, 2},
        {"code as text", 3, R"({"code":"10000","res":{"list":[{"appointId":9}]}})", true, 1, 3},
        // Elements that are no objects make no records but count as a page.
        {"invalid elements", 4, R"({"code":10000,"res":{"list":[1,"x",{},null]}})", true, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both spies are emptied for each row, so that at(0) below is the emission of this row and
        // not of an earlier one.
        classes.clear();
        types.clear();
        reply(c.page, c.body);
        // These are assertions because at(0) on an empty spy would read outside its list. They
        // also fix a rule: each reply in the table, failed ones included, gives exactly one
        // emission of both signals, so a listener is not left waiting.
        ASSERT_EQ(classes.count(), 1);
        ASSERT_EQ(types.count(), 1);
        EXPECT_EQ(classes.at(0).at(0).toBool(), c.success);
        EXPECT_EQ(classes.at(0).at(2).value<StudentClassList>().size(), c.records);
        EXPECT_EQ(classes.at(0).at(3).toInt(), c.reported);
        EXPECT_EQ(types.at(0).at(0).toBool(), c.success);
    }
    // The failure's message is the reply's own.
    classes.clear();
    reply(5, failure);
    EXPECT_EQ(classes.at(0).at(1).toString(), "busy");
    // Types arrive as values, in reply order.
    types.clear();
    // Three entries give two types: the empty object is dropped, while the entry with a type but
    // no name is kept with an empty name.
    reply(1, Page({Lesson(1)},
                  {QJsonObject{{"type", 3}, {"name", "A"}}, QJsonObject{}, QJsonObject{{"type", 7}}}));
    const LessonTypeList list = types.at(0).at(2).value<LessonTypeList>();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].type, 3);
    EXPECT_EQ(list[1].name, QString());
    // Another task id, or a reply to a load before the last page-1 request: nothing.
    classes.clear();
    reply(1, Page({Lesson(1)}), 17);
    task.OnNetworkResponse(MyClassRequestTask::kTaskId, 0, Page({Lesson(1)}), QVariantList{-1, 1});
    EXPECT_EQ(classes.count(), 0);
}

// --- cards ---

TEST(MyClassCards, LabelButtonAndElision)
{
    // The course type's name alone picks the label picture, its width and whether playback is
    // offered. The last two rows show the fallback: a name outside the known ones gets the yellow
    // label, 312 wide, with the button.
    struct Case
    {
        const char* typeName;
        const char* label;
        int width;
        bool button;
    };
    const Case cases[] = {
        {"公开课", "/myclass/blue.png", 312, false},
        {"单元复习课", "/myclass/blue.png", 312, false},
        {"同步精讲课", "/myclass/blue.png", 312, true},
        {"精品直播课", "/myclass/blue.png", 312, true},
        {"聪明家长必修课", "/myclass/violet.png", 340, true},
        {"青少学习方法课", "/myclass/violet.png", 340, true},
        {"1v1", "/myclass/yellow.png", 312, true},
        {"", "/myclass/yellow.png", 312, true},
    };
    for (const Case& c : cases) {
        auto info = QSharedPointer<StudentClassInfo>::create();
        info->courseTypeName = QString::fromUtf8(c.typeName);
        MyClassCourseItem item(info, nullptr);
        EXPECT_EQ(item.LabelPicture(), c.label) << c.typeName;
        EXPECT_EQ(item.LabelWidth(), c.width) << c.typeName;
        // Visibility is asked relative to the card because the card is in no scene here, and
        // nothing is on a screen.
        EXPECT_EQ(item.PlaybackButton()->isVisibleTo(&item), c.button) << c.typeName;
    }
    auto info = QSharedPointer<StudentClassInfo>::create();
    info->courseNameCn = QString(40, QChar(0x8BFE)); // 40 wide characters do not fit
    // The name has 20 characters and is cut to its first 15, "Maximilian Alex", followed by three
    // dots. The course name above is cut from 40 characters to 32 in the same way.
    info->teaName = QStringLiteral("Maximilian Alexander");
    MyClassCourseItem item(info, nullptr);
    EXPECT_EQ(item.ShownCourseName(), QString(32, QChar(0x8BFE)) + "...");
    EXPECT_EQ(item.ShownTeacherName(), QStringLiteral("Maximilian Alex..."));
    // An empty cover address is no file: nothing downloaded, no cover.
    EXPECT_TRUE(item.CoverFile().isEmpty());
    EXPECT_FALSE(item.HasCover());
    // The card shares this object with the test, so a change made after construction shows in the
    // next call. The shown names are thus worked out on request and not stored when the card is
    // built.
    info->courseNameCn = QStringLiteral("Short");
    info->teaName = QStringLiteral("Ann");
    EXPECT_EQ(item.ShownCourseName(), "Short");
    EXPECT_EQ(item.ShownTeacherName(), "Ann");

    // The playback press carries the card's class up through the card.
    auto played = QSharedPointer<StudentClassInfo>::create();
    played->appointId = 77;
    // The factory hands over a plain pointer and the card joins no scene that would own it, so the
    // test has to delete it.
    std::unique_ptr<MyClassGraphicsItem> card(MyClassGraphicsItem::CreateCourseCard(played));
    QSignalSpy playback(card.get(), &MyClassGraphicsItem::SignalCoursePlayBack);
    // The course item is taken as the card's first child. The static_cast checks nothing at run
    // time, so this line depends on the order in which the card creates its children.
    auto* content = static_cast<MyClassCourseItem*>(card->childItems().first()->toGraphicsObject());
    // The button's signal is emitted directly, which tests the forwarding from item to card
    // without a view or mouse events.
    emit content->PlaybackButton()->OnClickItemButton();
    ASSERT_EQ(playback.count(), 1);
    EXPECT_EQ(playback.at(0).at(0).value<QSharedPointer<StudentClassInfo>>()->appointId, 77);
}

// --- row ---

class MyClassRow : public ::testing::Test
{
protected:
    // The link is needed in both directions: the view is built on the scene, and the scene is then
    // told of its view, whose move buttons the tests check after a reply.
    MyClassRow() : view(&scene, nullptr) { scene.SetView(&view); }

    // Feeds one finished page into the row, with one card for each number in types. The message is
    // passed with successful replies too, so a test that sends success also covers a text that has
    // to be ignored.
    void Reply(bool success, const QList<int>& types, int page)
    {
        StudentClassList list;
        for (int type : types) {
            auto info = QSharedPointer<StudentClassInfo>::create();
            info->courseType = type;
            list.append(info);
        }
        scene.OnFinishedLoadMyClassInfoSlot(success, "later page failed", list, page);
    }
    // The x positions of the visible cards, in the order of Cards(). Tests compare the whole list,
    // so a wrong order, a gap or a card too many each fail.
    QList<double> ShownX() const
    {
        QList<double> xs;
        for (MyClassGraphicsItem* card : scene.Cards()) {
            if (card->isVisible()) {
                xs.append(card->x());
            }
        }
        return xs;
    }

    // The scene is declared before the view because the view's constructor takes it. Destruction
    // runs the other way round, so the view goes first.
    MyClassGraphicsScene scene;
    MyClassGraphicsView view;
};

TEST_F(MyClassRow, LayoutAndNoClassCard)
{
    Reply(true, {1, 3, 7}, 1);
    // Card i stands at 100 + 928 * i, which gives 100, 1028 and 1956. The scene ends where a
    // fourth card would begin, at 100 + 3 * 928 = 2884.
    EXPECT_EQ(ShownX(), (QList<double>{100, 1028, 1956}));
    EXPECT_EQ(scene.GetSceneSize().width(), 2884);
    EXPECT_EQ(scene.Cards().first()->y(), 319);
    EXPECT_EQ(scene.NoClassCard(), nullptr);

    // This scene has no view set, so it also shows that a reply can be laid out without one. By
    // the formula above one card would need 1028, and the minimum width of 2458 takes over.
    MyClassGraphicsScene one;
    StudentClassList single;
    single.append(QSharedPointer<StudentClassInfo>::create());
    one.OnFinishedLoadMyClassInfoSlot(true, QString(), single, 1);
    EXPECT_EQ(one.GetSceneSize().width(), 2458);

    // An empty list on the first load shows the same card whether the request succeeded or failed.
    // Both move buttons are hidden, since there is nothing to scroll.
    for (bool success : {true, false}) {
        MyClassGraphicsScene empty;
        MyClassGraphicsView emptyView(&empty, nullptr);
        empty.SetView(&emptyView);
        empty.OnFinishedLoadMyClassInfoSlot(success, QString(), {}, 0);
        ASSERT_NE(empty.NoClassCard(), nullptr) << success;
        EXPECT_EQ(empty.NoClassCard()->pos(), QPointF(729, 528));
        EXPECT_FALSE(emptyView.LeftButton()->isVisibleTo(&emptyView));
        EXPECT_FALSE(emptyView.RightButton()->isVisibleTo(&emptyView));
        EXPECT_EQ(empty.GetSceneSize().width(), 2458);
        EXPECT_EQ(empty.CurrentPage(), 0);
    }
}

TEST_F(MyClassRow, FiltersAndLaterPages)
{
    // A filter chosen while the row is empty is not kept.
    scene.FilterByCourseType(3);
    // -1 stands for all course types.
    EXPECT_EQ(scene.CurrentCourseType(), -1);
    Reply(true, {1, 3, 1}, 1);
    scene.FilterByCourseType(1);
    // Filtering closes the gaps: the type 1 cards are the first and the third, and the third moves
    // up from 1956 to 1028.
    EXPECT_EQ(ShownX(), (QList<double>{100, 1028}));
    scene.FilterByCourseType(9);
    EXPECT_TRUE(ShownX().isEmpty());
    // A filter without matches hides the cards but keeps the minimum scene width.
    EXPECT_EQ(scene.GetSceneSize().width(), 2458);
    scene.FilterByCourseType(-1);
    EXPECT_EQ(ShownX(), (QList<double>{100, 1028, 1956}));

    // A later page under a filter is filtered the same way.
    scene.FilterByCourseType(3);
    // The row now holds types 1, 3, 1, 3, 1. All five cards exist, but with filter 3 just the
    // second and the fourth are visible, at the first two places.
    Reply(true, {3, 1}, 2);
    EXPECT_EQ(scene.Cards().size(), 5);
    EXPECT_EQ(ShownX(), (QList<double>{100, 1028}));
    EXPECT_EQ(scene.CurrentPage(), 2);
    // A later page that failed keeps the row, and no banner covers it; the
    // page stays so that the next press asks for page 3 again.
    Reply(false, {}, 2);
    EXPECT_EQ(scene.Cards().size(), 5);
    EXPECT_EQ(scene.NoClassCard(), nullptr);
    EXPECT_EQ(scene.CurrentPage(), 2);
    // An empty later page adds nothing.
    Reply(true, {}, 2);
    EXPECT_EQ(scene.Cards().size(), 5);

    // The types are kept once per name, first seen first, as values.
    scene.OnFinishedLoadLessonTypeInfoSlot(true, QString(), {{3, "A"}, {4, "B"}});
    // The name "A" is already known, so the new type number 9 is dropped and "A" keeps its 3.
    scene.OnFinishedLoadLessonTypeInfoSlot(true, QString(), {{9, "A"}});
    const LessonTypeList types = scene.GetLessonTypes();
    ASSERT_EQ(types.size(), 2);
    EXPECT_EQ(types[0].type, 3);
}

TEST_F(MyClassRow, ViewButtonsAndLights)
{
    StudentClassList lessons;
    // Six cards make the scene 100 + 6 * 928 = 5668 units wide. Scaled by 1000 / 1536 that is
    // about 3690 pixels, more than twice the 1600 of the view, so there is room for several
    // presses before the end.
    for (int i = 0; i < 6; ++i) {
        lessons.append(QSharedPointer<StudentClassInfo>::create());
    }
    scene.OnFinishedLoadMyClassInfoSlot(true, QString(), lessons, 1);
    view.resize(1600, 1000);
    view.scale(1000.0 / 1536, 1000.0 / 1536);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QScrollBar* bar = view.horizontalScrollBar();
    QSignalSpy next(&view, &MyClassGraphicsView::SignalRequestNextPage);
    // Each press starts an animation. Without waiting for it to stop, the scroll bar would be read
    // halfway, and the next press would start from a position in between.
    auto settle = [&]() {
        return testsupport::WaitFor(
            [&]() { return view.ScrollAnimation()->state() == QAbstractAnimation::Stopped; }, 3000);
    };
    // Half a view a press, never past the end; at the end a press asks for
    // the next page and stays.
    view.SlotRightMoveBtnClicked();
    ASSERT_TRUE(settle());
    // Half of the view's width of 1600.
    EXPECT_EQ(bar->value(), 800);
    EXPECT_TRUE(view.LeftButton()->isVisibleTo(&view));
    EXPECT_EQ(next.count(), 0);
    // The press that reaches the end is still a scroll and does not ask for a page, which is why
    // the count is 0 after the loop. Just the press made while standing at the end asks.
    while (bar->value() < bar->maximum()) {
        view.SlotRightMoveBtnClicked();
        ASSERT_TRUE(settle());
    }
    EXPECT_EQ(next.count(), 0);
    view.SlotRightMoveBtnClicked();
    ASSERT_TRUE(settle());
    EXPECT_EQ(next.count(), 1);
    EXPECT_EQ(bar->value(), bar->maximum());
    // Left near the start goes to 0 and hides the left button.
    bar->setValue(300);
    view.SlotLeftMoveBtnClicked();
    ASSERT_TRUE(settle());
    EXPECT_EQ(bar->value(), 0);
    EXPECT_FALSE(view.LeftButton()->isVisibleTo(&view));
    // Back forgets the position a playback saved.
    MyClassGraphicsView::SetSavedScrollValue(500);
    QSignalSpy back(&view, &MyClassGraphicsView::SignalGoBackToTimetable);
    QTest::mouseClick(view.BackButton(), Qt::LeftButton);
    EXPECT_EQ(back.count(), 1);
    EXPECT_EQ(MyClassGraphicsView::SavedScrollValue(), 0);

    // The stage lights: one more every second, five blinking, then none.
    const std::pair<int, int> lights[] = {{0, 0},  {1, 0},  {2, 1},  {5, 2},  {9, 4},  {10, 5},
                                          {11, 0}, {12, 5}, {15, 0}, {16, 5}, {17, 0}, {19, 1}};
    for (const auto& [tick, count] : lights) {
        EXPECT_EQ(MyClassWidget::LightsAt(tick).size(), count) << tick;
    }
    EXPECT_EQ(MyClassWidget::LightsAt(16).last(), QPoint(956, 71));
}

TEST(EnglishNames, RepliesFillTheButtonsInOrder)
{
    // Replies are handed in directly, with the transfer's result code first. 0 means that a body
    // arrived, whatever it says; 28 with an empty body is a failed transfer.
    EnglishNameSelection dialog(nullptr);
    auto names = [&dialog]() {
        QStringList texts;
        for (ImageCheckBox* button : dialog.NameButtons()) {
            texts << button->text();
        }
        return texts;
    };
    auto reply = [&dialog](const QJsonArray& list) {
        dialog.onGetEnglishNameResponse(0, Json({{"code", 10000}, {"res", QJsonObject{{"list", list}}}}));
    };
    // Takes a QJsonValue and not a string, so that a reply can also carry a number as the name.
    auto entry = [](const QJsonValue& name) { return QJsonObject{{"en_name", name}}; };
    reply({entry("A"), entry("B"), entry("C"), entry("D"), entry("E"), entry("F"), entry("G"), entry("H")});
    // Eight names for six buttons: the last two, G and H, are left out.
    EXPECT_EQ(names(), (QStringList{"A", "B", "C", "D", "E", "F"}));
    // Four names leave the last two; an empty element is skipped, a name
    // that is no text reads as empty.
    reply({entry("K"), QJsonObject{}, entry(7), entry("M"), entry("N")});
    // Of the five elements the empty object takes up no button, and the number 7 takes one with an
    // empty text. That fills four buttons, and E and F stay from the reply before.
    EXPECT_EQ(names(), (QStringList{"K", "", "M", "N", "E", "F"}));
    // Failed replies change nothing.
    dialog.onGetEnglishNameResponse(28, QByteArray());
    dialog.onGetEnglishNameResponse(0, "<html>");
    dialog.onGetEnglishNameResponse(0, Json({{"code", 10000}}));
    EXPECT_EQ(names(), (QStringList{"K", "", "M", "N", "E", "F"}));
    // Confirming without a checked name sends nothing.
    QSignalSpy chosen(&dialog, &EnglishNameSelection::SignalSelectEnglishName);
    dialog.SlotCertainBtnClicked();
    EXPECT_EQ(chosen.count(), 0);
    // Girl names for "女孩", boy names otherwise, asked at once.
    for (const auto& [sex, kind] : {std::pair<QString, int>{QString::fromUtf8("女孩"), 2},
                                    {QString::fromUtf8("男孩"), 1},
                                    {QString(), 1}}) {
        EnglishNameSelection selection(nullptr);
        selection.SetCurSexText(sex);
        EXPECT_EQ(selection.CurrentKind(), kind);
    }
}

// --- menu ---

TEST(MyClassMenu, EntriesScrollChoiceAndMask)
{
    {
        // Even without any course types the menu has its entry for all courses.
        QPointer<MyClassMenu> menu = new MyClassMenu({}, nullptr);
        EXPECT_EQ(menu->Buttons().size(), 1);
        EXPECT_EQ(menu->Buttons().first()->objectName(), "all_course");
        delete menu.data();
    }
    LessonTypeList many;
    for (int i = 0; i < 12; ++i) {
        // The type numbers start at 10 so that they differ from the positions: "Type 2" is type 12
        // and stands at button 3, because button 0 is the entry for all courses.
        many.append({i + 10, QStringLiteral("Type %1").arg(i)});
    }
    QPointer<MyClassMenu> menu = new MyClassMenu(many, nullptr);
    QSignalSpy chosen(menu.data(), &MyClassMenu::SignalBtnCourseTypeClicked);
    menu->resize(1600, 1000);
    menu->MoveTopMenu(1200, 200);
    menu->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    EXPECT_EQ(menu->Buttons().size(), 13);
    // Thirteen entries would be taller than this limit, so the list scrolls instead of growing.
    EXPECT_LE(menu->TopMenu()->height(), 429);
    EXPECT_TRUE(menu->ScrollArea()->verticalScrollBar()->isVisible());
    QTest::mouseClick(menu->Buttons().at(3), Qt::LeftButton);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toString(), "Type 2");
    EXPECT_EQ(chosen.at(0).at(1).value<long>(), 12L);
    // A choice closes the menu with a deferred delete. No event loop runs here that would carry it
    // out, so the pending deletions are sent by hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(menu.isNull());

    // The all entry gives -1; a press on the mask closes without a choice.
    menu = new MyClassMenu(many, nullptr);
    QSignalSpy all(menu.data(), &MyClassMenu::SignalBtnCourseTypeClicked);
    // click() works on a button that is not shown, so this menu needs neither a size nor a
    // position.
    menu->Buttons().first()->click();
    ASSERT_EQ(all.count(), 1);
    EXPECT_EQ(all.at(0).at(1).value<long>(), -1L);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    menu = new MyClassMenu(many, nullptr);
    QSignalSpy none(menu.data(), &MyClassMenu::SignalBtnCourseTypeClicked);
    menu->resize(800, 600);
    menu->MoveTopMenu(600, 100);
    menu->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    // The point lies well to the left of and below the spot given to MoveTopMenu, so the press
    // lands on the mask and not on an entry.
    QTest::mousePress(menu, Qt::LeftButton, Qt::NoModifier, QPoint(20, 500));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(menu.isNull());
    EXPECT_EQ(none.count(), 0);
}

// --- wheels and the birthday dialog ---

TEST(BirthdayWheels, GeometryDragsAndWheel)
{
    RollingBoxD day;
    // The pixel values below hold for this size; another height would move both lines.
    day.setFixedSize(120, 280);
    EXPECT_EQ(day.numberPixelSize(0), 34);
    EXPECT_EQ(day.numberAlpha(0), 255);
    EXPECT_EQ(day.upperLineY(), 102);
    EXPECT_EQ(day.lowerLineY(), 170);
    day.setRange(1, 28);
    // Narrowing the range also has to pull the current value into it.
    EXPECT_LE(day.currentValue(), 28);

    // At the minimum a downward drag does nothing; at the maximum an upward one.
    day.setValue(1);
    QTest::mousePress(&day, Qt::LeftButton, Qt::NoModifier, QPoint(60, 100));
    // The move is built by hand so that it reports the left button as held, which makes it a drag.
    // sendEvent delivers it at once, so the deviation can be read on the next line.
    QMouseEvent down(QEvent::MouseMove, QPointF(60, 160), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&day, &down);
    // Dragging down brings in the smaller neighbour. There is none below 1, so the wheel must not
    // follow the pointer at all, even over 60 pixels.
    EXPECT_EQ(day.readDeviation(), 0);
    QTest::mouseRelease(&day, Qt::LeftButton, Qt::NoModifier, QPoint(60, 160));
    day.setValue(28);
    QTest::mousePress(&day, Qt::LeftButton, Qt::NoModifier, QPoint(60, 160));
    QMouseEvent up(QEvent::MouseMove, QPointF(60, 100), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&day, &up);
    EXPECT_EQ(day.readDeviation(), 0);
    QTest::mouseRelease(&day, Qt::LeftButton, Qt::NoModifier, QPoint(60, 100));

    // A short drag settles back on the same value in 300 ms.
    day.setValue(15);
    QTest::mousePress(&day, Qt::LeftButton, Qt::NoModifier, QPoint(60, 100));
    QMouseEvent small(QEvent::MouseMove, QPointF(60, 120), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&day, &small);
    // The deviation is the pointer's way in pixels since the press, 120 - 100, and positive
    // downwards.
    EXPECT_EQ(day.readDeviation(), 20);
    QTest::mouseRelease(&day, Qt::LeftButton, Qt::NoModifier, QPoint(60, 120));
    // 20 pixels are too few to move on to the neighbour. The value is settled at the release, and
    // the animation then brings just the drawing back to deviation 0.
    EXPECT_EQ(day.currentValue(), 15);
    EXPECT_EQ(day.settleAnimation()->duration(), 300);
    ASSERT_TRUE(testsupport::WaitFor([&]() { return day.readDeviation() == 0; }, 3000));

    // The wheel: up shows the smaller neighbour, down the larger.
    RollingBoxY year;
    year.setFixedSize(120, 280);
    year.setValue(2016);
    // 120 is one notch of a common mouse wheel. It is passed as the angle, with an empty pixel
    // distance.
    auto wheel = [&year](int delta) {
        QWheelEvent event(QPointF(60, 140), year.mapToGlobal(QPoint(60, 140)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&year, &event);
    };
    wheel(120);
    EXPECT_EQ(year.currentValue(), 2015);
    wheel(-120);
    // The first notch down returns from 2015 to 2016, the second goes on to 2017.
    wheel(-120);
    EXPECT_EQ(year.currentValue(), 2017);
}

TEST(BirthdayWheels, DialogDaysAndAnswer)
{
    QPointer<RollingBox> dialog = new RollingBox(nullptr);
    QSignalSpy answer(dialog.data(), &RollingBox::SignalCurDate);
    struct Case
    {
        int year;
        int month;
        int days;
    } cases[] = {{2016, 2, 29}, {2015, 2, 28}, {2000, 2, 29}, {1900, 2, 28}, {2015, 4, 30}, {2015, 12, 31}};
    // February covers each branch of the leap year rule: 2016 divides by 4, 2015 does not, 1900
    // divides by 100 but not by 400, and 2000 divides by 400.
    for (const Case& c : cases) {
        dialog->YearBox()->setValue(c.year);
        dialog->MonthBox()->setValue(c.month);
        // Runs by hand what the dialog otherwise does on its timer, so the test does not depend on
        // when a tick falls.
        dialog->receiveValue();
        EXPECT_EQ(dialog->DaysOfMonth(), c.days) << c.year << "-" << c.month;
        EXPECT_EQ(dialog->DayBox()->maximum(), c.days) << c.year << "-" << c.month;
    }
    // Day 31 and then April: clamped on the next tick, read from the one after.
    dialog->MonthBox()->setValue(1);
    dialog->receiveValue();
    dialog->DayBox()->setValue(31);
    dialog->MonthBox()->setValue(4);
    dialog->receiveValue();
    EXPECT_EQ(dialog->DayBox()->currentValue(), 30);
    // A tick reads the wheels before it adjusts the day wheel's range. For one tick the dialog
    // therefore still holds day 31, while the wheel already shows 30.
    EXPECT_EQ(dialog->Day(), 31);
    dialog->receiveValue();
    EXPECT_EQ(dialog->Day(), 30);
    EXPECT_EQ(RollingBox::DateText(2016, 3, 7), "2016-03-07");
    EXPECT_EQ(RollingBox::DateText(2016, 12, 25), "2016-12-25");
    dialog->YearBox()->setValue(2016);
    dialog->MonthBox()->setValue(3);
    dialog->DayBox()->setValue(7);
    // The answer is made from the values read at the last tick, so the new date needs a tick
    // before the button is pressed.
    dialog->receiveValue();
    dialog->show();
    QTest::mouseClick(dialog->CertainButton(), Qt::LeftButton);
    ASSERT_EQ(answer.count(), 1);
    EXPECT_EQ(answer.at(0).at(0).toString(), "2016-03-07");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
}

// --- picture choice ---

TEST(PictureChoice, SquareAndScratchNames)
{
    // QSignalSpy can record an argument just when its type is known to the meta-object system, and
    // this pointer type has to be registered by name for the picture signal.
    qRegisterMetaType<const QPixmap*>("const QPixmap*");
    // The side is the shorter edge, and the rest is split evenly: (400 - 300) / 2 = 50 on the
    // left, and (640 - 480) / 2 = 80 in the last case.
    EXPECT_EQ(MyCapture::CentredSquare({400, 300}), QRect(50, 0, 300, 300));
    EXPECT_EQ(MyCapture::CentredSquare({300, 400}), QRect(0, 50, 300, 300));
    EXPECT_EQ(MyCapture::CentredSquare({300, 300}), QRect(0, 0, 300, 300));
    EXPECT_EQ(MyCapture::CentredSquare({640, 480}), QRect(80, 0, 480, 480));
    QByteArray format;
    EXPECT_EQ(MyCapture::ScratchName("C:/x/photo.jpg", &format), "a.jpg");
    EXPECT_EQ(format, "JPG");
    EXPECT_EQ(MyCapture::ScratchName("C:/x/photo.png", &format), "a.png");
    EXPECT_EQ(format, "PNG");
    // The suffix is compared with its case. ".JPG" is not "jpg", so the format falls back to PNG
    // while the name keeps the suffix as written.
    EXPECT_EQ(MyCapture::ScratchName("C:/x/photo.JPG", &format), "a.JPG");
    EXPECT_EQ(format, "PNG");
    // The text after the last dot of the whole path.
    EXPECT_EQ(MyCapture::ScratchName("C:/x.jpg/photo", &format), "a.jpg/photo");

    // Two choices never share one scratch file.
    MyCapture a;
    MyCapture b;
    EXPECT_NE(a.ScratchFolder(), b.ScratchFolder());

    // A refused or failed upload hands over nothing.
    for (const auto& [code, body] : {std::pair<int, QByteArray>{28, QByteArray()},
                                     {0, R"({"code":10400,"msg":"no"})"},
                                     {0, R"({"code":10000})"},
                                     {0, "<html>"}}) {
        MyCapture capture;
        QSignalSpy picture(&capture, &MyCapture::SignalCurPicture);
        QSignalSpy finished(&capture, &MyCapture::SignalUploadFinished);
        capture.onGetUploadPictureResponse(code, body);
        EXPECT_EQ(picture.count(), 0) << body.toStdString();
        // The picture signal stays silent, but the finished signal still comes once with false, so
        // that a listener can stop waiting.
        ASSERT_EQ(finished.count(), 1);
        EXPECT_FALSE(finished.at(0).at(0).toBool());
    }
    // A chosen file that is no picture, or no choice: nothing sent.
    QTemporaryDir dir;
    QFile text(dir.filePath("notes.png"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("just text");
    text.close();
    // The suffix of notes.png promises a picture and the content is plain text, so it is the
    // content that decides. The empty path is what a cancelled choice gives.
    for (const QString& chosen : {text.fileName(), QString()}) {
        // The chooser replaces the file dialog, which would wait for a user. The path is captured
        // by value, since the stored function must not refer to the loop's variable after the
        // round.
        MyCapture::SetFileChooserForTests([chosen](QWidget*) { return chosen; });
        MyCapture capture;
        capture.OpenPictureFile();
        EXPECT_FALSE(capture.IsUploading());
        EXPECT_TRUE(QDir(capture.ScratchFolder()).entryList(QDir::Files).isEmpty());
    }
    // The chooser is static, so without this reset it would still be in force in later tests.
    MyCapture::SetFileChooserForTests({});
}

// --- against the stand-in ---

// A signed-in student1 against a stand-in whose seed holds student1's
// ended lessons of two course types.
class StudentCentre : public ::testing::Test
{
protected:
    // Starts the back end twice. The first run creates the seed file in a fresh folder; the file
    // is then extended while the process is stopped, and the second run loads it. Settings and
    // user come last, as they need the ports and the token of the running process.
    void SetUp() override
    {
        testsupport::BackendProcess::Options options;
        // A new folder for each test, so names, birthdays or photos saved by one test do not
        // appear in another.
        options.dataDir =
            QDir(testsupport::TempHome()).filePath("centre-" + QUuid::createUuid().toString(QUuid::Id128));
        ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();
        ASSERT_TRUE(backend.Stop());
        // Edited as text: the seed's class keys do not survive a round trip
        // through doubles.
        QFile seedFile(QDir(options.dataDir).filePath("seed.json"));
        ASSERT_TRUE(seedFile.open(QIODevice::ReadOnly));
        QByteArray seed = seedFile.readAll();
        seedFile.close();
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        // Lessons that began whole days ago and lasted half an hour, so they have ended. 900061 is
        // the latest and is expected as the first card. Two types over three lessons let the
        // filter test tell 1 card from 3.
        const struct
        {
            int id;
            int daysAgo;
            int type;
            const char* name;
        } history[] = {{900061, 1, 3, "精品直播课"}, {900062, 2, 7, "公开课"}, {900063, 3, 3, "精品直播课"}};
        QByteArray added;
        for (const auto& h : history) {
            // Each object is followed by a comma because it goes in front of the lessons already
            // in the array. The array must hold at least one, or the last comma would make the
            // file invalid JSON.
            added += Json(QJsonObject{{"classId", h.id},
                                      {"members", QJsonArray{10001, 20001}},
                                      {"name", QStringLiteral("History %1").arg(h.id)},
                                      {"style", 0},
                                      {"startTime", now - h.daysAgo * 86400},
                                      {"endTime", now - h.daysAgo * 86400 + 1800},
                                      {"courseType", h.type},
                                      {"courseTypeName", QString::fromUtf8(h.name)}}) +
                     ",";
        }
        // Finds the key first and then the next bracket after it, which opens the array of
        // courses.
        const int courses = seed.indexOf("\"courses\"");
        const int open = seed.indexOf('[', courses);
        ASSERT_GT(courses, 0);
        seed.insert(open + 1, added);
        ASSERT_TRUE(seedFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
        seedFile.write(seed);
        seedFile.close();
        ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();

        standin::Settings settings;
        settings.ports = {backend.SignallingPort(), backend.HttpPort(), backend.MediaPort()};
        settings.dataDir = backend.DataDir();
        settings.studyCenter = true;
        ASSERT_TRUE(standin::Write(settings, nullptr));
        DataProvider::GetInstance()->SetStudyCenter(true);
        DataProvider::GetInstance()->SetUserSource(SVCManager::GetInstance());
        // The id must be the one listed among the members of the added lessons, or the history of
        // this user would not contain them.
        ASSERT_TRUE(SVCManager::GetInstance()->GetEditableQZUser()->ParseUserInfo(
            {{"userId", 20001.0},
             {"nickName", "student1"},
             {"chatToken", backend.Token(QStringLiteral("student1"))},
             {"roleStyle", 0}}));
        main.resize(1600, 1000);
        MainFrame::Register(&main);
    }
    // Takes back the process-wide state that the test and SetUp have set: the file chooser, the
    // main window, the user and the user source. Without this the next test would start with a
    // signed-in user and a pointer to a destroyed widget.
    void TearDown() override
    {
        MyCapture::SetFileChooserForTests({});
        MainFrame::Register(nullptr);
        SVCManager::GetInstance()->GetEditableQZUser()->Reset();
        DataProvider::GetInstance()->SetUserSource(nullptr);
        // topLevelWidgets() returns its own list, so deleting a widget within the loop does not
        // disturb the iteration. The class is matched by name, which needs no header for it.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->inherits("ScaledImageWidget")) {
                delete widget;
            }
        }
    }

    // Dialogs open as windows of their own and are not handed to the test, so they are looked up
    // by type. Hidden ones are passed over, because a closed dialog may still await its deletion.
    // Gives nullptr when none is visible.
    template <typename Dialog> Dialog* Shown()
    {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<Dialog*>(widget); dialog != nullptr && dialog->isVisible()) {
                return dialog;
            }
        }
        return nullptr;
    }

    // The centre of an item in the pixel coordinates of the view's viewport. The click has to go
    // to the viewport as well, since that is the widget through which a graphics view receives its
    // mouse events.
    static QPoint ViewPoint(QGraphicsView* view, QGraphicsItem* item)
    {
        return view->mapFromScene(item->mapToScene(item->boundingRect().center()));
    }

    testsupport::BackendProcess backend;
    QWidget main;
};

TEST_F(StudentCentre, MyClassesPlaybackAndBackToAFreshPage)
{
    auto* shell = new StudentOutclassWidget(nullptr);
    shell->resize(1600, 1000);
    shell->show();
    shell->OnShowMyClassSlot();
    EXPECT_EQ(shell->CurrentPage(), StudentOutclassWidget::kMyClasses);
    // A QPointer, so that the test can later see that this page was really deleted and not just
    // hidden.
    QPointer<MyClassWidget> page(shell->MyClass());
    ASSERT_FALSE(page.isNull());
    MyClassGraphicsScene* scene = page->Scene();
    // A press for the next page while the first is on its way sends nothing.
    EXPECT_TRUE(scene->IsRequesting());
    scene->SlotRequestNextPage();
    ASSERT_TRUE(testsupport::WaitFor([&]() { return !scene->IsRequesting(); }, kWaitMs));
    ASSERT_EQ(scene->Cards().size(), 3);
    EXPECT_EQ(scene->CurrentPage(), 1);
    EXPECT_EQ(scene->GetLessonTypes().size(), 2);
    // The row's end asks for page 2, which is empty: the row stays.
    scene->SlotRequestNextPage();
    ASSERT_TRUE(testsupport::WaitFor([&]() { return !scene->IsRequesting(); }, kWaitMs));
    EXPECT_EQ(scene->Cards().size(), 3);
    // The empty page 2 is not counted, so a further press would ask for page 2 again.
    EXPECT_EQ(scene->CurrentPage(), 1);

    // The course type filter: the page's button text and the shown cards.
    page->SlotCourseTypeClickedSelect(QString::fromUtf8("公开课"), 7);
    EXPECT_EQ(page->CourseTypeButton()->text(), QString::fromUtf8("公开课"));
    int shown = 0;
    for (MyClassGraphicsItem* card : scene->Cards()) {
        shown += card->isVisible() ? 1 : 0;
    }
    EXPECT_EQ(shown, 1);
    // The filter has to be lifted first: the card clicked below is of type 3 and is hidden while
    // type 7 is chosen.
    page->SlotCourseTypeClickedSelect("All", -1);

    // "课程回放" on the latest lesson, pressed as a user would.
    MyClassGraphicsItem* card = scene->Cards().first();
    auto* content = static_cast<MyClassCourseItem*>(card->childItems().first()->toGraphicsObject());
    EXPECT_EQ(content->ClassInfo()->appointId, 900061);
    QGraphicsView* view = page->View();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                      ViewPoint(view, content->PlaybackButton()));
    ASSERT_EQ(shell->CurrentPage(), StudentOutclassWidget::kClassDetails);
    EXPECT_TRUE(shell->CameFromMyClasses());
    QPointer<ClassDetailsWidget> details(shell->ClassDetails());
    ASSERT_FALSE(details.isNull());
    // Waits until the requests of the details page are done; the check after it makes sure that at
    // least one reply was taken over, and not that all of them merely ended.
    ASSERT_TRUE(testsupport::WaitFor([&]() { return !details->IsRequestInFlight(); }, kWaitMs));
    EXPECT_GT(details->AppliedReplies(), 0);

    // Back: a new my-classes page with the history again.
    emit details->SignalGoBackToLastPage();
    EXPECT_EQ(shell->CurrentPage(), StudentOutclassWidget::kMyClasses);
    ASSERT_NE(shell->MyClass(), nullptr);
    // The page left behind is deleted later and not at once, because the change of page was
    // started by a signal from within it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(page.isNull());
    page = shell->MyClass();
    ASSERT_TRUE(testsupport::WaitFor([&]() { return page->Scene()->Cards().size() == 3; }, kWaitMs));
    // A refresh of the main window reloads the page in place.
    shell->RefreshRequest(eUserRefresh);
    // The old row also has three cards, so the number alone would not show that a reload has
    // begun.
    EXPECT_TRUE(page->Scene()->IsRequesting());
    ASSERT_TRUE(testsupport::WaitFor([&]() { return page->Scene()->Cards().size() == 3; }, kWaitMs));
    // The page's back button returns to the timetable.
    QTest::mouseClick(page->View()->BackButton(), Qt::LeftButton);
    EXPECT_EQ(shell->CurrentPage(), StudentOutclassWidget::kTimetable);
    EXPECT_EQ(shell->MyClass(), nullptr);
    // The shell has no parent, so it is handed back here; the next line carries out the deletion
    // before the fixture takes down the user and the back end.
    IStudentOutClassWidget::DestroyOutClass(shell);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(StudentCentre, DialogsSaveNameSexBirthdayAndPhoto)
{
    auto* shell = new StudentOutclassWidget(nullptr);
    shell->resize(1600, 1000);
    shell->show();
    shell->OnShowMyPellSlot();
    QPointer<MyPellWidget> page(shell->MyPell());
    ASSERT_TRUE(testsupport::WaitFor([&]() { return page->IsLoaded(); }, kWaitMs));

    // Suggestions: six boys' names, another six with the change button.
    page->SlotInputEnglishName("Student");
    ASSERT_TRUE(page->HelpButton()->isVisibleTo(page));
    QTest::mouseClick(page->HelpButton(), Qt::LeftButton);
    EnglishNameSelection* names = Shown<EnglishNameSelection>();
    ASSERT_NE(names, nullptr);
    EXPECT_EQ(names->CurrentKind(), 1);
    // The buttons are filled in order, so a text on the last one means that all six have arrived.
    ASSERT_TRUE(
        testsupport::WaitFor([&]() { return !names->NameButtons().last()->text().isEmpty(); }, kWaitMs));
    EXPECT_EQ(names->NameButtons().first()->text(), "Adam");
    QTest::mouseClick(names->NameButtons().at(2), Qt::LeftButton);
    QTest::mouseClick(names->NameButtons().at(2), Qt::LeftButton); // stays checked
    EXPECT_TRUE(names->NameButtons().at(2)->isChecked());
    QTest::mouseClick(names->ChangeButton(), Qt::LeftButton);
    ASSERT_TRUE(
        testsupport::WaitFor([&]() { return names->NameButtons().first()->text() == "George"; }, kWaitMs));
    // The check belongs to the button and not to the name. After the change the third button reads
    // "Ian", and that is the name the page receives below.
    EXPECT_TRUE(names->NameButtons().at(2)->isChecked());
    QSignalSpy chosen(names, &EnglishNameSelection::SignalSelectEnglishName);
    QTest::mouseClick(names->CertainButton(), Qt::LeftButton);
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(page->EnglishName(), "Ian");
    EXPECT_FALSE(page->HelpButton()->isVisibleTo(page));

    // The typed name wins over it.
    QTest::mouseClick(page->NameInputButton(), Qt::LeftButton);
    InputEnglishName* input = Shown<InputEnglishName>();
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->NameEdit()->text(), "Ian");
    EXPECT_EQ(input->NameEdit()->maxLength(), 20);
    input->NameEdit()->setText(" Ann Lee ");
    QTest::mouseClick(input->CertainButton(), Qt::LeftButton);
    // The page keeps the text as typed, with its spaces. After saving and loading again the name
    // reads "AnnLee", as checked further down.
    EXPECT_EQ(page->EnglishName(), " Ann Lee ");

    // The sex and the birthday through their dialogs.
    QTest::mouseClick(page->SexButton(), Qt::LeftButton);
    SexSelection* sex = Shown<SexSelection>();
    ASSERT_NE(sex, nullptr);
    QTest::mouseClick(sex->GirlBox(), Qt::LeftButton);
    QTest::mouseClick(sex->CertainButton(), Qt::LeftButton);
    EXPECT_EQ(page->SexText(), QString::fromUtf8("女孩"));
    QTest::mouseClick(page->BirthdayButton(), Qt::LeftButton);
    RollingBox* birthday = Shown<RollingBox>();
    ASSERT_NE(birthday, nullptr);
    birthday->YearBox()->setValue(2015);
    birthday->MonthBox()->setValue(3);
    birthday->DayBox()->setValue(21);
    // The dialog takes its date from the wheels at a tick. Pressing the button before a tick would
    // answer with the date read earlier, so the test waits for a real one.
    QSignalSpy tick(birthday->TickTimer(), &QTimer::timeout);
    ASSERT_TRUE(tick.wait(testsupport::Patience(kWaitMs)));
    QTest::mouseClick(birthday->CertainButton(), Qt::LeftButton);
    EXPECT_EQ(page->Birthday(), "2015-03-21");
    // 21 March is the first day of this sign, which makes it a test of the boundary as well.
    EXPECT_EQ(page->Constellation(), QString::fromUtf8("白羊座"));

    // A chosen photo (PNG data under a .JPG name) is stored by the stand-in
    // and then shown.
    QTemporaryDir dir;
    QImage photo(400, 300, QImage::Format_ARGB32);
    photo.fill(QColor(200, 30, 30));
    // The upper-case suffix leads to the PNG format, as in the scratch name test, and matches the
    // data written here. The upload then crops 400 by 300 to a square of 300.
    const QString chosenPath = dir.filePath("photo.JPG");
    ASSERT_TRUE(photo.save(chosenPath, "PNG"));
    MyCapture::SetFileChooserForTests([chosenPath](QWidget*) { return chosenPath; });
    // Kept for comparison: the upload runs in the background, and a picture that differs from this
    // one is the sign that it has been shown.
    const QImage before = page->CurrentPicture().toImage();
    QTest::mouseClick(page->PictureButton(), Qt::LeftButton);
    EXPECT_EQ(page->PendingCaptures(), 1);
    ASSERT_TRUE(testsupport::WaitFor([&]() { return page->CurrentPicture().toImage() != before; }, kWaitMs));
    EXPECT_EQ(page->CurrentPicture().size(), QSize(300, 300));
    const QString stored = QDir(backend.DataDir()).filePath("static/avatars/20001.png");
    ASSERT_TRUE(QFile::exists(stored));
    EXPECT_EQ(QImage(stored).size(), QSize(300, 300));
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() {
            // The finished capture goes away by a deferred delete that may be posted at any moment
            // of the wait, so pending deletions are sent on each check.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return page->PendingCaptures() == 0;
        },
        kWaitMs));

    // Back saves; the next visit shows the values and the photo from the stand-in.
    QTest::mouseClick(page->BackButton(), Qt::LeftButton);
    EXPECT_EQ(shell->CurrentPage(), StudentOutclassWidget::kTimetable);
    // Opens the page anew on each try. The first visit may load the values before the save has
    // arrived, and a loaded page would not pick them up by itself, so waiting on one page would
    // not be enough.
    auto shown = [&]() {
        shell->OnShowMyPellSlot();
        page = shell->MyPell();
        return testsupport::WaitFor([&]() { return page->IsLoaded(); }, kWaitMs) &&
               page->EnglishName() == "AnnLee";
    };
    ASSERT_TRUE(testsupport::WaitFor(shown, kWaitMs));
    EXPECT_EQ(page->SexText(), QString::fromUtf8("女孩"));
    EXPECT_EQ(page->Birthday(), "2015-03-21");
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() {
            // The photo has a single colour and PNG loses nothing, so one pixel can be compared
            // exactly. Size and colour together tell it from the picture shown before it is
            // loaded.
            const QImage now = page->CurrentPicture().toImage();
            return now.size() == QSize(300, 300) && now.pixelColor(150, 150) == QColor(200, 30, 30);
        },
        kWaitMs));
    IStudentOutClassWidget::DestroyOutClass(shell);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
