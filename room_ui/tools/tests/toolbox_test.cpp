// The tool box: who may open a student's tool window through the store key,
// the teacher's tool and its closing, tool data held until the page has
// loaded, and the window's size on a narrow main window.
#include "ToolsFixture.h"
#include "imora/ClassExpRecords.h"
#include "room_ui/ToolBox.h"
#include "svc/SVCManager.h"
#include "widgets/ImageColorButton.h"

#include <QApplication>

using namespace toolstest;

namespace {

// The scheme and the port 8443 are part of the host, so a test address can differ from it in just
// one of them.
const QString kToolHost = QStringLiteral("https://tools.test:8443");

// Replaces only the last step, handing text to the page, so the window's own holding and filtering
// of tool data still runs and the outcome can be read from a list.
class RecordingToolWindow final : public WebToolWidget
{
public:
    using WebToolWidget::WebToolWidget;
    QStringList delivered;

protected:
    void DeliverToolData(const QString& text) override { delivered << text; }
};

// Joins the two halves by hand, without a room area around them. Both get the room's raw context
// pointer, so declare the room before the pair: C++ then destroys the pair first.
struct ToolPair
{
    explicit ToolPair(ToolRoom& room)
    {
        model = std::make_shared<ModelToolBase>(room.context.get());
        view = std::make_shared<ViewToolBase>(room.context.get());
        model->SetRoomView(view);
        view->SetRoomModel(model);
        // Comes last, so that InitView runs with both links already set.
        view->InitView();
    }
    std::shared_ptr<ModelToolBase> model;
    std::shared_ptr<ViewToolBase> view;
};

// Feeds store notices straight into the model and looks at the view's window after each one.
TEST(ToolBox, StudentOpensOnlyTheTeachersToolPages)
{
    // The addresses in the rows are judged against this host, so it is set before the first
    // notice.
    SetHost(HostKey::ToolHost, kToolHost);
    ToolRoom room(0);
    ToolPair pair(room);
    EXPECT_EQ(pair.view->ToolBar(), nullptr);
    const QString page = kToolHost + "/cn_chess/stu.html?t=5";
    struct Case
    {
        const char* what;
        quint64 owner;
        QString value;
        bool open;
    };
    // The rows share one window and depend on their order: the first opens it, the middle ones
    // must leave it alone, the last closes it. So "open" is the state after the notice, not
    // whether the row was accepted. A refused address placed first would find no window and fail.
    const Case cases[] = {
        {"the teacher's student page", kTeacherUid, page, true},
        {"written by a student", kStudentUid, kToolHost + "/cn_chess/stu.html?t=6", true},
        {"\"00\"", kTeacherUid, "00", true},
        {"empty", kTeacherUid, "", true},
        {"plain http", kTeacherUid, "http://tools.test:8443/cn_chess/stu.html", true},
        {"another host", kTeacherUid, "https://evil.test/cn_chess/stu.html", true},
        {"another port", kTeacherUid, "https://tools.test:9443/cn_chess/stu.html", true},
        {"user info", kTeacherUid, "https://x@tools.test:8443/cn_chess/stu.html", true},
        {"\"0\" from a student", kStudentUid, "0", true},
        {"\"0\" from the teacher", kTeacherUid, "0", false},
    };
    for (const Case& c : cases) {
        pair.model->OnConsistentStorageNotify(kClassId, 1, c.owner, "show_tool_box_key", c.value);
        EXPECT_EQ(pair.view->ToolWindow() != nullptr, c.open) << c.what;
        // The last row leaves no window to ask. For the others the address shows that nothing was
        // reloaded: after the student's row with t=6 it must still end in t=5.
        if (pair.view->ToolWindow() != nullptr) {
            EXPECT_EQ(pair.view->ToolWindow()->Url(), page) << c.what;
        }
    }
}

// Walks through one teacher session and counts the writes to the class store: one at opening, one
// at closing, one at reopening and one when all windows are destroyed.
TEST(ToolBox, TeachersToolWritesTheStudentPageAndClosingWritesZero)
{
    SetHost(HostKey::ToolHost, kToolHost);
    ToolRoom room(1);
    // Made before the pair, because the tool button is looked up inside it once InitView has run.
    // The dialog is its parent and deletes it.
    QWidget* container = new QWidget(room.dialog.get());
    container->setObjectName("room_mid_widget_container_4");
    ToolPair pair(room);
    // The pop-up comes with the tool button's first press, not with the room.
    const auto bars = [] {
        int count = 0;
        // Covers the widgets of the whole application, so a tool bar left alive by another test
        // would be counted here as well.
        for (QWidget* widget : QApplication::allWidgets()) {
            count += qobject_cast<ToolBarWidget*>(widget) != nullptr ? 1 : 0;
        }
        return count;
    };
    EXPECT_EQ(bars(), 0);
    auto* button = container->findChild<ImageColorButton*>(QStringLiteral("room_tool_btn"));
    ASSERT_NE(button, nullptr);
    button->click();
    ASSERT_EQ(bars(), 1);
    ASSERT_NE(pair.view->ToolBar(), nullptr);
    EXPECT_TRUE(pair.view->ToolBar()->isVisible());
    pair.view->ToolBar()->hide();
    // At least 160 x 70, and each tool's caption whole.
    EXPECT_EQ(pair.view->ToolBar()->height(), 70);
    EXPECT_GE(pair.view->ToolBar()->width(), 160);
    for (const ImageColorButton* tool : pair.view->ToolBar()->findChildren<ImageColorButton*>()) {
        EXPECT_TRUE(tool->TextShowsWhole()) << tool->text().toStdString();
        // QRect::right() is left + width - 1: a tool that ends exactly at the edge of a bar 160
        // wide gives 159.
        EXPECT_LE(tool->geometry().right(), pair.view->ToolBar()->width());
    }
    // Drops whatever was written up to here, so the sizes and indexes below count from the
    // opening.
    Classes().AddConsistentStorageSeen.clear();

    emit pair.view->ToolBar()->SignalShowWebTool();
    ASSERT_EQ(Classes().AddConsistentStorageSeen.size(), 1u);
    const auto& written = Classes().AddConsistentStorageSeen[0].items.at(0);
    EXPECT_EQ(written.key, L"show_tool_box_key");
    const QString student = QString::fromStdWString(written.value);
    EXPECT_TRUE(student.startsWith(kToolHost + "/cn_chess/stu.html?t=")) << student.toStdString();
    // What the teacher's side writes has to pass the model's own check for page addresses.
    EXPECT_TRUE(ModelToolBase::IsToolPageAddress(student));
    ASSERT_NE(pair.view->ToolWindow(), nullptr);
    const QString teacher = pair.view->ToolWindow()->Url();
    EXPECT_TRUE(teacher.startsWith(kToolHost + "/cn_chess2/index.html?t=")) << teacher.toStdString();
    // Takes the number after the last '='. The teacher's is one higher than the student's: with
    // t=1000 in the stored address, the teacher's window has t=1001.
    EXPECT_EQ(teacher.section('=', -1).toLongLong(), student.section('=', -1).toLongLong() + 1);

    // Chosen again while open: only logged.
    emit pair.view->ToolBar()->SignalShowWebTool();
    EXPECT_EQ(Classes().AddConsistentStorageSeen.size(), 1u);
    // The teacher's own copy of the key changes nothing.
    pair.model->OnConsistentStorageNotify(kClassId, 1, kTeacherUid, "show_tool_box_key", student);
    EXPECT_EQ(pair.view->ToolWindow()->Url(), teacher);

    // Closing the window is enough to write "0", the value that closes the student's window in the
    // test above.
    pair.view->ToolWindow()->close();
    ASSERT_EQ(Classes().AddConsistentStorageSeen.size(), 2u);
    EXPECT_EQ(Classes().AddConsistentStorageSeen[1].items.at(0).value, L"0");
    EXPECT_EQ(pair.view->ToolWindow(), nullptr);
    EXPECT_FALSE(pair.view->IsToolOpen());
    // Closing must also reset the open state; otherwise this choice would be ignored like the
    // repeated one above, and the count would stay at 2.
    emit pair.view->ToolBar()->SignalShowWebTool();
    EXPECT_EQ(Classes().AddConsistentStorageSeen.size(), 3u);
    // The window is open again at this point, so tearing down the view adds a write of its own.
    pair.view->DestroyAllWnd();
    EXPECT_EQ(Classes().AddConsistentStorageSeen.size(), 4u);
}

// Drives a window directly, with no pair around it: records arrive before and after the load, and
// only those of type 152 may reach the page.
TEST(ToolBox, ToolDataWaitsForThePageInArrivalOrder)
{
    ToolRoom room(0);
    RecordingToolWindow window(room.context.get(), kToolHost + "/cn_chess/stu.html");
    auto data = [](long type, const wchar_t* text) {
        ClassUserDefineData_S2C record;
        // The key is an unsigned byte, which holds 152; in a signed one it would turn into -104.
        record.key = static_cast<uint8_t>(type);
        record.value = text;
        // The teacher's page sends it.
        record.uid = (int64_t(1) << 56) | 10001;
        return record;
    };
    const auto first = data(152, L"{\"x\":1}");
    const auto other = data(153, L"{\"type\":\"listen\"}");
    const auto second = data(152, L"{\"x\":2}");
    window.OnUserDefineDataNotify(&first);
    window.OnUserDefineDataNotify(&other);
    window.OnUserDefineDataNotify(&second);
    EXPECT_TRUE(window.delivered.isEmpty());
    // Reports a successful load with status 200, which releases the held records.
    window.OnLoadEndSlot("u", true, 200);
    // Both 152 records come out in the order they arrived, and the 153 record between them is left
    // out.
    EXPECT_EQ(window.delivered, (QStringList{"{\"x\":1}", "{\"x\":2}"}));
    const auto third = data(152, L"{\"x\":3}");
    window.OnUserDefineDataNotify(&third);
    // Once the page is loaded a record goes through at once, with no second load report.
    EXPECT_EQ(window.delivered.size(), 3);

    Classes().SendUserDefineDataSeen.clear();
    window.OnJSCallCPlusPlusSlot("u", "toolBoxData", "{\"x\":4}");
    window.OnJSCallCPlusPlusSlot("u", "ToolBoxData", "{\"x\":5}");
    // The call's name is matched with its case: "toolBoxData" sends its text, "ToolBoxData" sends
    // nothing, so the one record holds x = 4.
    ASSERT_EQ(Classes().SendUserDefineDataSeen.size(), 1u);
    EXPECT_EQ(Classes().SendUserDefineDataSeen[0].key, 152);
    EXPECT_EQ(Classes().SendUserDefineDataSeen[0].value, L"{\"x\":4}");
}

TEST(ToolBox, NarrowMainWindowBoundsTheToolWindow)
{
    // A default QSize is invalid (-1 x -1) and sets no bound, which leaves the full 960 x 580.
    EXPECT_EQ(ViewToolBase::ToolWindowSize(1.0, 1.0, QSize()), QSize(960, 580));
    // Each side is cut by itself and the proportions are not kept: scaling 960 x 580 down to a
    // width of 800 would give a height of about 483, not 500.
    EXPECT_EQ(ViewToolBase::ToolWindowSize(1.0, 1.0, QSize(800, 500)), QSize(800, 500));
    // The first factor divides: 960 / 2 = 480 and 580 / 2 = 290, well inside the main window.
    EXPECT_EQ(ViewToolBase::ToolWindowSize(2.0, 1.0, QSize(1920, 1080)), QSize(480, 290));
    // The second factor enlarges: 960 * 1.5 = 1440 is cut to 1200. The height is 850 and not 580 *
    // 1.5 = 870, although 2000 leaves room, so it does not grow as a whole by that factor.
    EXPECT_EQ(ViewToolBase::ToolWindowSize(1.0, 1.5, QSize(1200, 2000)), QSize(1200, 850));
}

} // namespace
