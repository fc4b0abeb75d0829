// The room's courseware requests and the teacher's material list: each
// request's reply keeps its own task id; the list shows plain names, cut
// when too wide, and reports the chosen index once.
#include "BookNetTasks.h"
#include "ChangeBookWindow.h"
#include "testsupport/TestEnv.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

// An address on loopback that refuses connections: a port just released.
QString RefusingUrl()
{
    // listen() without a port lets the system pick a free one. The number is read while the server
    // is open, and the server closes when it goes out of scope on return.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return QStringLiteral("http://127.0.0.1:%1/x").arg(server.serverPort());
}

} // namespace

TEST(BookNetTasks, EachOperationReturnsItsIdAndItsReplyKeepsIt)
{
    ChangeBookNetTask task;
    UpdateCCMaterialListNetTask materials;
    // Both spies exist before the first request, so no reply can be missed.
    QSignalSpy replies(&task, &ChangeBookNetTask::signalNetTaskComplete);
    QSignalSpy materialReplies(&materials, &UpdateCCMaterialListNetTask::signalNetTaskComplete);
    const QString url = RefusingUrl();
    EXPECT_EQ(task.QueryClassInfo(url), 201);
    EXPECT_EQ(task.QueryNewPdfList(url), 202);
    EXPECT_EQ(task.ReportChangeBook(url), 203);
    EXPECT_EQ(task.ReportForceChangePdf(url), 204);
    EXPECT_EQ(task.QueryNewCocosList(url), 913);
    EXPECT_EQ(materials.QueryMaterialList(url), 205);
    // The five replies arrive separately through the event loop, and wait() returns at the first
    // new one, hence the loop. It gives up after 50 rounds, and the count below then fails.
    for (int i = 0; i < 50 && replies.count() < 5; ++i) {
        replies.wait(testsupport::Patience(200));
    }
    // This reply may have come while the loop waited for the others. wait() only notices new
    // signals, so it is called only when none is recorded yet.
    if (materialReplies.isEmpty()) {
        ASSERT_TRUE(materialReplies.wait(testsupport::Patience(5000)));
    }
    ASSERT_EQ(replies.count(), 5);
    QList<unsigned long> ids;
    for (const auto& reply : replies) {
        ids << reply.at(0).value<unsigned long>();
        EXPECT_NE(reply.at(1).toInt(), 0) << "a refused connection is a failure";
    }
    // Replies may finish in any order, so the ids are sorted before they are compared.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (QList<unsigned long>{201, 202, 203, 204, 913}));
    EXPECT_EQ(materialReplies.first().at(0).value<unsigned long>(), 205ul);
}

TEST(BookNetTasks, RepliesPassThroughUnchanged)
{
    ChangeBookNetTask task;
    QSignalSpy replies(&task, &ChangeBookNetTask::signalNetTaskComplete);
    // Calls the response handler directly, with no network. A success with a body and error 28
    // with an empty body must both come out with their own id and values.
    task.OnNetworkResponse(202, 0, "{\"code\":1}", QVariant(7));
    task.OnNetworkResponse(203, 28, QByteArray(), QVariant());
    ASSERT_EQ(replies.count(), 2);
    EXPECT_EQ(replies.at(0).at(0).value<unsigned long>(), 202ul);
    EXPECT_EQ(replies.at(0).at(2).toByteArray(), QByteArray("{\"code\":1}"));
    EXPECT_EQ(replies.at(1).at(0).value<unsigned long>(), 203ul);
    EXPECT_EQ(replies.at(1).at(1).toInt(), 28);
}

TEST(ChangeBookWindow, NamesAreCutWhenTooWideAndShownAsText)
{
    ChangeBookListItem item;
    auto* label = item.findChild<QLabel*>(QStringLiteral("labelBookName"));
    ASSERT_TRUE(label);
    item.SetBookInfo(0, QStringLiteral("Numbers"));
    EXPECT_EQ(label->text(), QStringLiteral("Numbers"));
    EXPECT_EQ(label->toolTip(), QStringLiteral("Numbers"));
    // 120 wide letters cannot fit the label, so the text ends in an ellipsis (U+2026) while the
    // tooltip keeps the full name.
    const QString longName = QString(120, QLatin1Char('W'));
    item.SetBookInfo(1, longName);
    EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << label->text().toStdString();
    EXPECT_LT(label->text().size(), longName.size());
    EXPECT_EQ(label->toolTip(), longName);
    item.SetBookInfo(2, QStringLiteral("<b>Bold</b>"));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), QStringLiteral("<b>Bold</b>"));
    // The label is fixed to plain text, but a tooltip is shown as rich text when it looks like
    // markup. The name is therefore escaped and wrapped in a span, so that the tags are read as
    // typed.
    EXPECT_EQ(label->toolTip(), QStringLiteral("<span>&lt;b&gt;Bold&lt;/b&gt;</span>"));
}

TEST(ChangeBookWindow, ChoosingABookEmitsItsIndexOnceAndHides)
{
    QWidget room;
    ChangeBookWindow window(&room);
    QSignalSpy chosen(&window, &ChangeBookWindow::signChangeBook);
    window.SetBookList({QStringLiteral("One"), QStringLiteral("Two")});
    ASSERT_EQ(window.BookCount(), 2);
    // Both are shown before the click, so the later isVisible() check proves that choosing a book
    // hid the window.
    room.show();
    window.show();
    auto* list = window.findChild<QListWidget*>(QStringLiteral("booklistWidget"));
    auto* second = qobject_cast<ChangeBookListItem*>(list->itemWidget(list->item(1)));
    ASSERT_TRUE(second);
    second->findChild<QPushButton*>(QStringLiteral("btnSwitch"))->click();
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.first().at(0).toInt(), 1);
    EXPECT_FALSE(window.isVisible());

    // An empty list replaces the two earlier rows instead of adding to them.
    window.SetBookList({});
    EXPECT_EQ(window.BookCount(), 0);
}
