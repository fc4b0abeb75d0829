// The consultant's material window: its rows (the course's own book first,
// then the back-end's lecture materials once each), the list replies it
// keeps or refuses, the choice and the material marked in use.
#include "CCSwitchMaterialWnd.h"
#include "widgets/ImageColorButton.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// The id is a JSON value so that a test can give it as text or as a number. An empty name leaves
// its key out altogether, which makes the book one without that name, not one whose name is blank.
QJsonObject Book(const QJsonValue& id, const QString& cn, const QString& en)
{
    QJsonObject names;
    if (!cn.isEmpty()) {
        names.insert("course_name_cn", cn);
    }
    if (!en.isEmpty()) {
        names.insert("course_name_en", en);
    }
    return QJsonObject{{"book_id", id},
                       {"book_name_info", names},
                       {"pdf_book_info", QJsonObject{{"tea_pdf_url", "https://cdn.test/t.pdf"},
                                                     {"stu_pdf_url", "https://cdn.test/s.pdf"}}}};
}

// Both parts are plain JSON values, so the refusal test can build replies of the wrong shape, such
// as an array for "res" or text for "code".
QByteArray Reply(const QJsonValue& code, const QJsonValue& res)
{
    return QJsonDocument(QJsonObject{{"code", code}, {"res", res}}).toJson(QJsonDocument::Compact);
}

// Compact, to match the form in which the window hands a material on; the choice test compares the
// two strings letter for letter.
QString Text(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

const QString kCourseBook = Text(
    QJsonObject{{"book_id", "5001"},
                {"book_name_info", QJsonObject{{"course_name_cn", "课本"}, {"course_name_en", "Course"}}}});

// Without a room there is no list address: no request leaves.
struct Window
{
    CCSwitchMaterialWnd wnd{nullptr, nullptr};
    void Receive(const QJsonArray& list)
    {
        // Goes straight into the reply slot with everything a good reply needs: request 205,
        // result 0 and code 10000. The refusal test changes these one by one.
        wnd.slotRequestMaterialList(205, 0, Reply(10000, QJsonObject{{"list", list}}));
    }
};

} // namespace

TEST(MaterialSwitcher, RowsCourseBookFirstThenEachMaterialOnce)
{
    Window w;
    w.Receive(QJsonArray{Book("6001", "宣讲一", "Lecture one"), Book(5001, "课本再现", "Course again"),
                         Book(6002, QString(), "English only"), Book("6001", "重复", "Repeat"),
                         QJsonValue(7)});
    // Rows are made here, not when the reply arrives. Five elements and the course book give three
    // rows: 5001 is already there as the course's book, although its id is a number here and text
    // there, the second 6001 is a repeat, and 7 is no object.
    w.wnd.ShowMaterialList(kCourseBook);
    const QList<CCSwitchMaterialItem*> rows = w.wnd.Rows();
    // An element that is no object names no book: no row.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0]->MaterialId(), 5001u);
    EXPECT_EQ(rows[0]->MaterialType(), CCSwitchMaterialWnd::kCourseBook);
    EXPECT_EQ(rows[0]->TypeText(), QStringLiteral("#TeachMaterial"));
    EXPECT_TRUE(rows[0]->IsCurrent());
    // The client's language is Cn: Chinese names, "Material" without one.
    EXPECT_EQ(rows[0]->MaterialName(), QStringLiteral("课本"));
    EXPECT_EQ(rows[1]->MaterialName(), QStringLiteral("宣讲一"));
    EXPECT_EQ(rows[1]->TypeText(), QStringLiteral("#PreachMaterial"));
    EXPECT_FALSE(rows[1]->IsCurrent());
    EXPECT_EQ(rows[2]->MaterialName(), QStringLiteral("Material"));
    EXPECT_EQ(w.wnd.CurrentMaterial(), 5001u);
    // The window is never shown in this test, so isVisible would be false in any case; isHidden
    // tells whether the list itself was hidden.
    EXPECT_FALSE(w.wnd.List()->isHidden());
    EXPECT_EQ(w.wnd.List()->height(), 3 * CCSwitchMaterialWnd::kRowHeight);

    // Built once: a later reply is kept but changes no row.
    w.Receive(QJsonArray{Book(6009, "晚到", "Late")});
    w.wnd.ShowMaterialList(kCourseBook);
    EXPECT_EQ(w.wnd.Rows().size(), 3);
    // The size of 1 shows that the late reply did replace the stored list, so the unchanged rows
    // come from building them only once.
    EXPECT_EQ(w.wnd.MaterialList().size(), 1);
}

TEST(MaterialSwitcher, OnlyTheCourseBookLeavesTheListHidden)
{
    Window w;
    w.Receive(QJsonArray{});
    w.wnd.ShowMaterialList(kCourseBook);
    EXPECT_EQ(w.wnd.Rows().size(), 1);
    EXPECT_TRUE(w.wnd.List()->isHidden());
}

TEST(MaterialSwitcher, RepliesThatAreRefusedKeepTheStoredList)
{
    Window w;
    w.Receive(QJsonArray{Book(6001, "一", "One")});
    struct Case
    {
        const char* what;
        int resCode;
        QByteArray body;
    };
    // Each entry spoils one part of a reply that would otherwise do. Where a valid list is carried
    // it is empty, so accepting it would drop the stored count from 1 to 0.
    const Case cases[] = {
        {"a failed request", 2, Reply(10000, QJsonObject{{"list", QJsonArray{}}})},
        {"an empty body", 0, QByteArray()},
        {"no JSON", 0, "{list"},
        {"another code", 0, Reply(1, QJsonObject{{"list", QJsonArray{}}})},
        {"no code", 0, QJsonDocument(QJsonObject{{"res", QJsonObject{{"list", QJsonArray{}}}}}).toJson()},
        {"res not an object", 0, Reply(10000, QJsonArray{})},
        {"list not an array", 0, Reply(10000, QJsonObject{{"list", QJsonObject{}}})},
    };
    // All cases share one window, so the first reply wrongly accepted makes the later cases fail
    // too; the first name printed is the one to look at.
    for (const Case& c : cases) {
        w.wnd.slotRequestMaterialList(205, c.resCode, c.body);
        EXPECT_EQ(w.wnd.MaterialList().size(), 1) << c.what;
    }
    // The code may come as text.
    w.wnd.slotRequestMaterialList(205, 0, Reply("10000", QJsonObject{{"list", QJsonArray{}}}));
    EXPECT_TRUE(w.wnd.MaterialList().isEmpty());
}

TEST(MaterialSwitcher, ChoosingALectureMaterialHandsItsDataOnAndMarksItLater)
{
    Window w;
    const QJsonObject lecture = Book("6001", "宣讲一", "Lecture one");
    w.Receive(QJsonArray{lecture});
    w.wnd.ShowMaterialList(kCourseBook);
    // Shown first, so that finding it invisible after the click proves that the choice closed it.
    w.wnd.show();
    QSignalSpy chosen(&w.wnd, &CCSwitchMaterialWnd::signalSwitchMaterial);
    CCSwitchMaterialItem* row = w.wnd.Row(6001);
    ASSERT_NE(row, nullptr);
    row->SwitchButton()->click();
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toULongLong(), 0u);
    // The whole book object goes out as text, with its names and PDF addresses, so the receiver
    // needs no access to the window's list.
    EXPECT_EQ(chosen.at(0).at(1).toString(), Text(lecture));
    EXPECT_FALSE(w.wnd.isVisible());

    // The view reports the book shown now.
    w.wnd.SetCurrentMaterial(6001);
    // The mark moves as one step: 6001 gains it, 5001 loses it and offers its switch button again,
    // which is the way back to the course's book.
    EXPECT_TRUE(row->IsCurrent());
    EXPECT_FALSE(w.wnd.Row(5001)->IsCurrent());
    EXPECT_FALSE(w.wnd.Row(5001)->SwitchButton()->isHidden());
    // An id without a row only closes the window.
    w.wnd.slotSwitchMaterial(999);
    EXPECT_EQ(chosen.count(), 1);
}

TEST(MaterialSwitcher, ALongNameEndsWithAnEllipsis)
{
    CCSwitchMaterialItem row(nullptr);
    row.resize(380, CCSwitchMaterialWnd::kRowHeight);
    // The width is set before the name because the cut depends on it. At 380 pixels, 400 letters
    // cannot fit even at one pixel each.
    row.SetMaterialInfo(1, 0, QString(400, QLatin1Char('W')));
    EXPECT_TRUE(row.MaterialName().endsWith(QChar(0x2026)));
    // A short name with tags comes back letter for letter: neither shortened nor read as markup.
    row.SetMaterialInfo(1, 0, QStringLiteral("<b>bold</b>"));
    EXPECT_EQ(row.MaterialName(), QStringLiteral("<b>bold</b>"));
}
