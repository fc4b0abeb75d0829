// Two wb-probe processes in the PDF class of the back-end stand-in under the
// virtual X server. The teacher draws with each tool of the board's bar
// through real mouse events and the student's page holds the same drawings
// (the eraser takes ink away, a move and the new eraser change the drawing
// the student has); an undo of one given drawing and the bar's undo reach the
// student by the drawings' class numbers. A student whose render process dies
// on page 3 comes back on page 3 with its drawings, and the teacher's own
// reload keeps the class's page.
#include "WBProbeHarness.h"
#include "testsupport/TestEnv.h"

#include <QPoint>
#include <csignal>
#include <gtest/gtest.h>

namespace {

using namespace wbprobe;

// The render processes of a probe (the page's and any spare the engine
// keeps).
QList<qint64> RenderersOf(qint64 probe)
{
    QProcess ps;
    ps.start("pgrep", {"-P", QString::number(probe), "-f", "QZCefSubProcess.*--type=renderer"});
    testsupport::Ended(ps, 3000);
    QList<qint64> pids;
    for (const QByteArray& line : ps.readAllStandardOutput().split('\n')) {
        if (line.trimmed().toLongLong() > 0) {
            pids << line.trimmed().toLongLong();
        }
    }
    return pids;
}

QList<int> Kinds(const QJsonObject& state)
{
    QList<int> kinds;
    for (const QJsonValue& v : Strokes(state)) {
        kinds << v.toObject().value("kind").toInt();
    }
    return kinds;
}

QList<int> Ids(const QJsonObject& state)
{
    QList<int> ids;
    for (const QJsonValue& v : Strokes(state)) {
        ids << v.toObject().value("id").toInt();
    }
    return ids;
}

QJsonObject StrokeOfKind(const QJsonObject& state, int kind)
{
    for (const QJsonValue& v : Strokes(state)) {
        if (v.toObject().value("kind").toInt() == kind) {
            return v.toObject();
        }
    }
    return QJsonObject();
}

class BoardTools : public WBProbes
{
protected:
    void SetUp() override
    {
        WBProbes::SetUp();
        ASSERT_TRUE(StartBackend(QJsonObject{})) << backend.Error().toStdString();
        ASSERT_TRUE(StartMembers(teacher, student));
        ASSERT_TRUE(teacher.State(Shown(1), &a, kPageMs)) << Text(a).toStdString() << teacher.Dump();
        ASSERT_TRUE(student.State(Shown(1), &b, kPageMs)) << Both() << student.Dump();
    }

    static std::function<bool(const QJsonObject&)> Shown(int page)
    {
        return [page](const QJsonObject& s) {
            return s.value("ready").toBool() && s.value("count").toInt() == 5 &&
                   s.value("page").toInt() == page;
        };
    }

    // Presses at the first point, moves through the others and releases at
    // the last; points are relative to the teacher's drawing area.
    void Drag(const QList<QPoint>& at)
    {
        ASSERT_TRUE(teacher.State([](const QJsonObject& s) { return s.value("ready").toBool(); }, &a));
        const QJsonObject ink = a.value("ink").toObject();
        QJsonArray points;
        for (const QPoint& p : at) {
            points.append(QJsonArray{ink.value("x").toInt() + p.x(), ink.value("y").toInt() + p.y()});
        }
        teacher.Do({{"op", "mouse"}, {"points", points}});
        ASSERT_TRUE(teacher.Wait("drawn")) << teacher.Dump();
    }
    void Click(const QPoint& p) { Drag({p, p}); }
    // A press of the bar's button by a real mouse click at its middle: a
    // button the teacher cannot see cannot be pressed.
    void Press(const QString& button)
    {
        ASSERT_TRUE(teacher.State([](const QJsonObject& s) { return s.value("ready").toBool(); }, &a));
        const QJsonArray at = a.value("buttons").toObject().value(button).toArray();
        ASSERT_EQ(at.size(), 2) << button.toStdString() << " is not on the bar: " << Text(a).toStdString();
        teacher.Do({{"op", "mouse"}, {"points", QJsonArray{at, at}}});
        ASSERT_TRUE(teacher.Wait("drawn")) << teacher.Dump();
    }
    void Tool(const QString& name)
    {
        Press("tool-" + name);
        ASSERT_TRUE(
            teacher.State([&](const QJsonObject& s) { return s.value("tool").toString() == name; }, &a))
            << Text(a).toStdString();
    }
    bool StudentHas(const std::function<bool(const QJsonObject&)>& check) { return student.State(check, &b); }
    // Both pages now, for a failure's message.
    std::string Both()
    {
        teacher.State([](const QJsonObject&) { return true; }, &a);
        return "student " + Text(b).toStdString() + "\nteacher " + Text(a).toStdString();
    }

    WBProbe teacher;
    WBProbe student;
    QJsonObject a;
    QJsonObject b;
};

TEST_F(BoardTools, EveryToolIsDrawnAndFollowedOnTheOtherSide)
{
    EXPECT_FALSE(a.value("paused").toBool()) << Text(a).toStdString();

    // Pen, highlighter, rectangle and text, each as the student sees it.
    Drag({{40, 40}, {80, 60}, {120, 80}, {160, 100}, {200, 120}});
    ASSERT_TRUE(StudentHas([](const QJsonObject& s) { return Kinds(s) == QList<int>{0}; }))
        << Both() << student.Dump();
    const int penInk = b.value("inked").toInt();
    EXPECT_GT(penInk, 100);
    Tool("signpen");
    Drag({{40, 180}, {100, 180}, {160, 180}});
    Tool("rec");
    Drag({{260, 40}, {300, 80}, {340, 120}});
    Tool("text");
    Click({60, 260});
    teacher.Do({{"op", "run"}, {"script", "document.getElementById('writer').value = 'Hello'"}});
    Click({600, 500});
    ASSERT_TRUE(StudentHas([](const QJsonObject& s) {
        return Kinds(s) == QList<int>({0, 10, 2, 4});
    })) << Both()
        << student.Dump();
    EXPECT_EQ(StrokeOfKind(b, 4).value("text").toString(), "Hello");
    ASSERT_TRUE(teacher.State(
        [](const QJsonObject& s) {
            return Kinds(s) == QList<int>({0, 10, 2, 4});
        },
        &a))
        << Text(a).toStdString();
    // Both pages know each drawing by the same number.
    EXPECT_EQ(Ids(a), Ids(b));
    const int allInk = b.value("inked").toInt();
    EXPECT_GT(allInk, penInk);

    // The eraser along the pen line takes its ink away on the student's page.
    Tool("rub");
    Drag({{40, 40}, {80, 60}, {120, 80}, {160, 100}, {200, 120}});
    ASSERT_TRUE(StudentHas([](const QJsonObject& s) { return Kinds(s).size() == 5; })) << Both();
    EXPECT_LT(b.value("inked").toInt(), allInk - penInk / 3) << Both();

    // The rectangle moved by its edge; the highlighter line taken by the new
    // eraser.
    Tool("move");
    Drag({{260, 40}, {275, 50}, {290, 60}});
    ASSERT_TRUE(StudentHas([](const QJsonObject& s) { return StrokeOfKind(s, 2).value("dx").toInt() >= 20; }))
        << Both();
    Tool("newrub");
    Click({100, 180});
    ASSERT_TRUE(StudentHas([](const QJsonObject& s) { return !Kinds(s).contains(10); })) << Both();
}

TEST_F(BoardTools, TheBarsUndoAndAnUndoOfOneGivenDrawing)
{
    for (int y : {60, 140, 220}) {
        Drag({{40, y}, {120, y + 10}, {200, y}});
    }
    ASSERT_TRUE(StudentHas([](const QJsonObject& s) { return Strokes(s).size() == 3; })) << Both();
    ASSERT_TRUE(teacher.State([](const QJsonObject& s) { return Strokes(s).size() == 3; }, &a));
    QList<int> ids = Ids(a);
    ASSERT_EQ(Ids(b), ids);

    // The bar's undo takes the teacher's last drawing away on both pages.
    Press("undo");
    ASSERT_TRUE(StudentHas([&](const QJsonObject& s) { return Ids(s) == ids.mid(0, 2); })) << Both();

    // Three again; an undo of the second, as another board sends it.
    Drag({{40, 300}, {120, 310}, {200, 300}});
    ASSERT_TRUE(StudentHas([](const QJsonObject& s) { return Strokes(s).size() == 3; })) << Both();
    ASSERT_TRUE(teacher.State([](const QJsonObject& s) { return Strokes(s).size() == 3; }, &a));
    ids = Ids(a);
    ASSERT_EQ(Ids(b), ids);
    teacher.Do({{"op", "run"},
                {"script", QStringLiteral("window.comm_type_send('paint', {handleType: 1, drawingType: 11, "
                                          "target_drawingType: 0, specialValue: {target_id: %1}})")
                               .arg(ids[1])}});
    ASSERT_TRUE(StudentHas([&](const QJsonObject& s) {
        return Ids(s) == QList<int>({ids[0], ids[2]});
    })) << Both();
}

TEST_F(BoardTools, ReloadsKeepTheClassPageAndItsDrawings)
{
    teacher.Do(
        {{"op", "run"},
         {"script", "document.getElementById('next').click(); document.getElementById('next').click()"}});
    ASSERT_TRUE(student.State(Shown(3), &b)) << Both();
    Drag({{40, 40}, {120, 80}, {200, 60}});
    ASSERT_TRUE(StudentHas([](const QJsonObject& s) { return Strokes(s).size() == 1; })) << Both();

    // The student's render process dies: the page comes back on page 3 with
    // the drawing, and the teacher's next one lands there.
    const auto loaded = [](const QJsonObject& l) { return l.value("signal").toString() == "loaded"; };
    const int loads = student.Count(loaded);
    const QList<qint64> renderers = RenderersOf(student.Pid());
    ASSERT_FALSE(renderers.isEmpty());
    for (qint64 pid : renderers) {
        ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
    }
    ASSERT_TRUE(student.Seen([&](const QJsonObject&) { return student.Count(loaded) > loads; }, kPageMs))
        << student.Dump();
    ASSERT_TRUE(student.State(
        [&](const QJsonObject& s) {
            return Shown(3)(s) && Strokes(s).size() == 1 && s.value("boardPage").toInt() == 3;
        },
        &b, kPageMs))
        << Both() << student.Dump();
    Drag({{40, 140}, {120, 180}, {200, 160}});
    ASSERT_TRUE(StudentHas([](const QJsonObject& s) { return Shown(3)(s) && Strokes(s).size() == 2; }))
        << Both();

    // The teacher's own refresh keeps the class on page 3 with both drawings,
    // and the teacher's next drawing gets a number of its own.
    ASSERT_TRUE(teacher.State([](const QJsonObject& s) { return Strokes(s).size() == 2; }, &a));
    const QList<int> before = Ids(a);
    const int teacherLoads = teacher.Count(loaded);
    teacher.Do({{"op", "refresh"}});
    ASSERT_TRUE(
        teacher.Seen([&](const QJsonObject&) { return teacher.Count(loaded) > teacherLoads; }, kPageMs))
        << teacher.Dump();
    ASSERT_TRUE(teacher.State([](const QJsonObject& s) { return Shown(3)(s) && Strokes(s).size() == 2; }, &a,
                              kPageMs))
        << Text(a).toStdString() << teacher.Dump();
    EXPECT_EQ(Ids(a), before);
    Drag({{40, 240}, {120, 280}, {200, 260}});
    ASSERT_TRUE(StudentHas([](const QJsonObject& s) { return Shown(3)(s) && Strokes(s).size() == 3; }))
        << Both();
    ASSERT_TRUE(teacher.State([](const QJsonObject& s) { return Strokes(s).size() == 3; }, &a));
    EXPECT_EQ(Ids(a), Ids(b));
    const QList<int> after = Ids(a);
    EXPECT_EQ(QSet<int>(after.begin(), after.end()).size(), 3) << Text(a).toStdString();
}

} // namespace
