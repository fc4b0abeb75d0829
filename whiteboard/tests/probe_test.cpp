// Two wb-probe processes in one one-to-one class of the back-end stand-in
// under the virtual X server. In the H5 class each shows the stand-in's
// courseware page in its board: a stroke, a page turn and the scroll
// position in one page reach the other through the stand-in's signalling,
// and a reload of either page (the teacher's, the student's refresh) brings
// the class's page and drawings back. In the PDF class each downloads the seeded
// book (past dead hosts) and shows it: a stroke drawn with the mouse, the
// pointer and page turns reach the other; the teacher's book changes reach
// the student, who fetches a book it lacks and switches at once to one it
// has, and the H5 change's request and confirm go round.
#include "WBProbeHarness.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {

using namespace wbprobe;

TEST_F(WBProbes, StrokesPagesAndTheTeachersReloadAcrossTwoProcesses)
{
    ASSERT_TRUE(StartBackend(QJsonObject{{"h5", QJsonObject{{"pages", 4}}}}))
        << backend.Error().toStdString();

    WBProbe teacher;
    WBProbe student;
    ASSERT_TRUE(
        teacher.Start(backend, certs.caCert, {"--uid", "10001", "--nick", "teacher1", "--role-style", "1"}));
    ASSERT_TRUE(
        student.Start(backend, certs.caCert, {"--uid", "20001", "--nick", "student1", "--role-style", "0"}));
    ASSERT_TRUE(teacher.Wait("loaded", kPageMs)) << teacher.Dump();
    ASSERT_TRUE(student.Wait("loaded", kPageMs)) << student.Dump();
    QJsonObject a;
    QJsonObject b;
    const auto ready = [](const QJsonObject& s) { return s.value("ready").toBool(); };
    ASSERT_TRUE(teacher.State(ready, &a)) << teacher.Dump();
    ASSERT_TRUE(student.State(ready, &b)) << student.Dump();
    EXPECT_EQ(b.value("pages").toInt(), 4);

    // The teacher turns to page 3; the student's page follows.
    teacher.Do({{"op", "run"}, {"script", "window.h5course.turnTo(3)"}});
    ASSERT_TRUE(student.State([](const QJsonObject& s) { return s.value("page").toInt() == 3; }, &b))
        << QJsonDocument(b).toJson().toStdString() << student.Dump();

    // The teacher draws: the student's page shows the stroke with the
    // teacher as its owner, the teacher's own pairs it with its server id.
    teacher.Do({{"op", "run"}, {"script", "window.h5course.addStroke([[10,10],[60,80],[90,40]])"}});
    ASSERT_TRUE(student.State([](const QJsonObject& s) { return Strokes(s).size() == 1; }, &b))
        << QJsonDocument(b).toJson().toStdString() << student.Dump();
    const QJsonObject seen = Strokes(b)[0].toObject();
    EXPECT_EQ(seen.value("points").toArray().size(), 3);
    const QString owner = seen.value("ownerID").toString();
    EXPECT_TRUE(owner == "10001" || owner == QString::number((quint64(1) << 56) | 10001))
        << owner.toStdString();
    ASSERT_TRUE(teacher.State(
        [](const QJsonObject& s) {
            return Strokes(s).size() == 1 &&
                   Strokes(s)[0].toObject().value("svcID").toVariant().toString() != "0";
        },
        &a))
        << QJsonDocument(a).toJson().toStdString() << teacher.Dump();
    EXPECT_EQ(Strokes(a)[0].toObject().value("svcID").toVariant().toString(),
              seen.value("svcID").toVariant().toString());

    // The teacher's reload: the page and its stroke come back.
    teacher.Do({{"op", "reload"}});
    ASSERT_TRUE(teacher.Wait("loaded", kPageMs)) << teacher.Dump();
    ASSERT_TRUE(teacher.State(
        [](const QJsonObject& s) {
            return s.value("ready").toBool() && s.value("page").toInt() == 3 && Strokes(s).size() == 1;
        },
        &a))
        << QJsonDocument(a).toJson().toStdString() << teacher.Dump();

    // Shared storage set in the teacher's page reaches the student's with
    // its owner; the teacher's erase takes the stroke away there.
    teacher.Do({{"op", "run"}, {"script", "window.h5course.setStorage('mark', 'seen')"}});
    ASSERT_TRUE(student.State(
        [](const QJsonObject& s) {
            return s.value("storage").toObject().value("mark").toObject().value("value").toString() == "seen";
        },
        &b))
        << QJsonDocument(b).toJson().toStdString() << student.Dump();
    EXPECT_FALSE(b.value("storage")
                     .toObject()
                     .value("mark")
                     .toObject()
                     .value("owner")
                     .toVariant()
                     .toString()
                     .isEmpty());
    teacher.Do({{"op", "run"},
                {"script", "window.h5course.erase('" + seen.value("svcID").toVariant().toString() + "')"}});
    ASSERT_TRUE(student.State([](const QJsonObject& s) { return Strokes(s).isEmpty(); }, &b))
        << QJsonDocument(b).toJson().toStdString() << student.Dump();

    // The teacher scrolls the page: the student's follows.
    teacher.Do({{"op", "run"}, {"script", "document.getElementById('stage').scrollTop = 150"}});
    ASSERT_TRUE(student.State([](const QJsonObject& s) { return s.value("scrollTop").toInt() == 150; }, &b))
        << QJsonDocument(b).toJson().toStdString() << student.Dump();
    EXPECT_EQ(b.value("scroll").toObject().value("SYData").toString(), "150");

    // The student's page reloads: a stroke drawn before and one drawn while
    // it loads are both there after it, on the class's page.
    teacher.Do({{"op", "run"}, {"script", "window.h5course.addStroke([[20,20],[70,90]])"}});
    ASSERT_TRUE(student.State([](const QJsonObject& s) { return Strokes(s).size() == 1; }, &b))
        << QJsonDocument(b).toJson().toStdString() << student.Dump();
    student.Do({{"op", "refresh"}});
    teacher.Do({{"op", "run"}, {"script", "window.h5course.addStroke([[30,30],[80,100],[120,60]])"}});
    ASSERT_TRUE(student.Wait("loaded", kPageMs)) << student.Dump();
    ASSERT_TRUE(student.State(
        [](const QJsonObject& s) {
            return s.value("ready").toBool() && s.value("page").toInt() == 3 && Strokes(s).size() == 2;
        },
        &b))
        << QJsonDocument(b).toJson().toStdString() << student.Dump();
}

// Where the book is fetched from: its own address, then the course's hosts
// in order.
struct BookCase
{
    const char* name;
    bool deadAddress;
    int deadHosts;
};

class WBBookProbes : public WBProbes, public ::testing::WithParamInterface<BookCase>
{
};

TEST_P(WBBookProbes, BookStrokePointerAndPagesAcrossTwoProcesses)
{
    const BookCase& c = GetParam();
    quint16 http = 0;
    quint16 dead = 0;
    ASSERT_TRUE(FreePorts(&http, &dead));
    const QString alive = QStringLiteral("127.0.0.1:%1").arg(http);
    QJsonArray hosts;
    for (int i = 0; i < c.deadHosts; ++i) {
        hosts.append(QStringLiteral("127.0.0.1:%1").arg(dead));
    }
    hosts.append(alive);
    QJsonObject course{{"hosts", hosts}};
    if (c.deadAddress) {
        course["enterClass"] = QJsonObject{
            {"courseSourceURL", QStringLiteral("https://127.0.0.2:%1/courseware/book.pdf").arg(dead)}};
    }
    ASSERT_TRUE(StartBackend(course, {"--http-port", QString::number(http)}))
        << backend.Error().toStdString();
    const QByteArray bookMd5 = Md5Of(backend.DataDir() + "/courseware/book.pdf");
    ASSERT_EQ(bookMd5.size(), 32);

    WBProbe teacher;
    WBProbe student;
    ASSERT_TRUE(StartMembers(teacher, student));

    // Both show the downloaded book, each from its own copy of the same file.
    QJsonObject a;
    QJsonObject b;
    const auto shown = [](const QJsonObject& s) {
        return s.value("ready").toBool() && s.value("count").toInt() == 5;
    };
    ASSERT_TRUE(teacher.State(shown, &a, kPageMs)) << Text(a).toStdString() << teacher.Dump();
    ASSERT_TRUE(student.State(shown, &b, kPageMs)) << Text(b).toStdString() << student.Dump();
    EXPECT_EQ(Md5Of(BookFile(a)), bookMd5) << BookFile(a).toStdString();
    EXPECT_EQ(Md5Of(BookFile(b)), bookMd5) << BookFile(b).toStdString();
    EXPECT_EQ(a.value("page").toInt(), 1);
    if (c.deadAddress || c.deadHosts > 0) {
        // Stored where a book goes after a failed attempt.
        EXPECT_TRUE(BookFile(a).contains("/Course1/")) << BookFile(a).toStdString();
    }

    // The teacher draws with the mouse on the book: the student's page has
    // the stroke, and the teacher's pointer. How fast is the stroke road
    // benchmark's to say (wb_stroke_road_bench), not a loaded machine's.
    ASSERT_TRUE(teacher.State(shown, &a));
    const QJsonObject ink = a.value("ink").toObject();
    const int x0 = ink.value("x").toInt() + 40;
    const int y0 = ink.value("y").toInt() + 40;
    QJsonArray points;
    for (int i = 0; i < 6; ++i) {
        points.append(QJsonArray{x0 + 20 * i, y0 + 12 * i});
    }
    teacher.Do({{"op", "mouse"}, {"points", points}});
    ASSERT_TRUE(teacher.Wait("drawn")) << teacher.Dump();
    ASSERT_TRUE(
        student.State([](const QJsonObject& s) { return s.value("strokes").toArray().size() == 1; }, &b))
        << Text(b).toStdString() << student.Dump();
    EXPECT_GE(b.value("strokes").toArray()[0].toObject().value("n").toInt(), 2);
    // The pointer stands where the teacher's stroke ended, in the student's
    // ink coordinates.
    ASSERT_TRUE(
        teacher.State([](const QJsonObject& s) { return s.value("strokes").toArray().size() == 1; }, &a))
        << Text(a).toStdString();
    const QJsonObject end = a.value("strokes").toArray()[0].toObject().value("last").toObject();
    const double k = b.value("ink").toObject().value("width").toDouble() /
                     qMax(1.0, a.value("ink").toObject().value("width").toDouble());
    const int px = qRound(end.value("x").toDouble() * k);
    const int py = qRound(end.value("y").toDouble() * k);
    ASSERT_TRUE(student.State(
        [&](const QJsonObject& s) {
            const QJsonObject p = s.value("pointer").toObject();
            return !p.isEmpty() && qAbs(p.value("x").toInt() - px) <= 2 &&
                   qAbs(p.value("y").toInt() - py) <= 2;
        },
        &b))
        << Text(b).toStdString() << " expected " << px << "," << py;

    // Two page turns of the teacher: the student's page is on page 3 with
    // nothing drawn.
    teacher.Do(
        {{"op", "run"},
         {"script", "document.getElementById('next').click(); document.getElementById('next').click()"}});
    ASSERT_TRUE(student.State(
        [](const QJsonObject& s) {
            return s.value("page").toInt() == 3 && s.value("boardPage").toInt() == 3 &&
                   s.value("strokes").toArray().isEmpty();
        },
        &b))
        << Text(b).toStdString() << student.Dump();
}

TEST_F(WBProbes, BookChangesFollowWithAndWithoutTheStudentsCopy)
{
    ASSERT_TRUE(StartBackend(QJsonObject{})) << backend.Error().toStdString();
    const QByteArray firstMd5 = Md5Of(backend.DataDir() + "/courseware/book.pdf");
    const QByteArray secondMd5 = Md5Of(backend.DataDir() + "/courseware/book2.pdf");
    ASSERT_EQ(secondMd5.size(), 32);
    WBProbe teacher;
    WBProbe student;
    ASSERT_TRUE(StartMembers(teacher, student));
    const auto pages = [](int n) {
        return
            [n](const QJsonObject& s) { return s.value("ready").toBool() && s.value("count").toInt() == n; };
    };
    const auto key = [](int k) {
        return [k](const QJsonObject& l) {
            return l.value("signal").toString() == "userData" && l.value("key").toInt() == k;
        };
    };
    const auto report = [](const char* id) {
        return [id](const QJsonObject& l) {
            return l.value("signal").toString() == "report" && l.value("id").toString() == id;
        };
    };
    QJsonObject a;
    QJsonObject b;
    ASSERT_TRUE(teacher.State(pages(5), &a, kPageMs)) << Text(a).toStdString() << teacher.Dump();
    ASSERT_TRUE(student.State(pages(5), &b, kPageMs)) << Text(b).toStdString() << student.Dump();

    // To the second book, which neither has: the student fetches it and says
    // so (key 80) only then; the teacher's change ends once, on the confirm
    // or its own download.
    teacher.Do({{"op", "change"},
                {"id", "702"},
                {"name", "Two"},
                {"url", backend.HttpUrl("/courseware/book2.pdf")},
                {"md5", QString::fromLatin1(secondMd5)}});
    ASSERT_TRUE(student.Seen(key(81))) << student.Dump();
    ASSERT_TRUE(teacher.Seen(key(80))) << teacher.Dump();
    ASSERT_TRUE(student.State(pages(3), &b, kPageMs)) << Text(b).toStdString() << student.Dump();
    EXPECT_EQ(Md5Of(BookFile(b)), secondMd5);
    ASSERT_TRUE(teacher.State(pages(3), &a, kPageMs)) << Text(a).toStdString() << teacher.Dump();
    teacher.Do({{"op", "frame"}});
    ASSERT_TRUE(teacher.Seen([](const QJsonObject& l) { return l.value("signal").toString() == "frame"; }));
    EXPECT_EQ(teacher.Last("frame"),
              QJsonObject({{"signal", "frame"}, {"waiting", false}, {"changing", false}, {"book", "702"}}));
    EXPECT_EQ(teacher.Count(report("702")), 1);
    EXPECT_EQ(student.Count(key(81)), 1);
    EXPECT_EQ(teacher.Count(key(80)), 1);

    // Back to the first book, which the student has: it switches at once.
    teacher.Do({{"op", "change"},
                {"id", "701"},
                {"name", "One"},
                {"url", backend.HttpUrl("/courseware/book.pdf")},
                {"md5", QString::fromLatin1(firstMd5)}});
    ASSERT_TRUE(teacher.Seen([&](const QJsonObject&) { return teacher.Count(key(80)) == 2; }))
        << teacher.Dump();
    ASSERT_TRUE(student.State(pages(5), &b, kPageMs)) << Text(b).toStdString() << student.Dump();
    EXPECT_EQ(Md5Of(BookFile(b)), firstMd5);
    ASSERT_TRUE(teacher.Seen(report("701"))) << teacher.Dump();

    // The H5 change: key 124 to the student, its 125 back stops the wait and
    // reports the book.
    teacher.Do({{"op", "h5change"}, {"id", "901"}});
    ASSERT_TRUE(student.Seen(key(124))) << student.Dump();
    ASSERT_TRUE(teacher.Seen(key(125))) << teacher.Dump();
    ASSERT_TRUE(teacher.Seen(report("901"))) << teacher.Dump();
    const int frames =
        teacher.Count([](const QJsonObject& l) { return l.value("signal").toString() == "frame"; });
    teacher.Do({{"op", "frame"}});
    ASSERT_TRUE(teacher.Seen([&](const QJsonObject&) {
        return teacher.Count([](const QJsonObject& l) { return l.value("signal").toString() == "frame"; }) >
               frames;
    }));
    EXPECT_FALSE(teacher.Last("frame").value("waiting").toBool());
}

// The default seed's video class and H5 lecture: each page shows the class's
// member list (the video class's groups) and the lecture's online count.
TEST_F(WBProbes, VideoClassAndLectureShowTheirMembers)
{
    ASSERT_TRUE(StartDefaultBackend()) << backend.Error().toStdString();
    WBProbe teacher;
    WBProbe lecture;
    ASSERT_TRUE(teacher.Start(backend, certs.caCert, Lesson("teacher1", "10001", "1", "900031", "9")));
    ASSERT_TRUE(lecture.Start(backend, certs.caCert, Lesson("student3", "20003", "0", "900032", "26")));
    ASSERT_TRUE(teacher.Wait("loaded", kPageMs)) << teacher.Dump();
    // The student's arrival gives the teacher's page the list.
    WBProbe student;
    ASSERT_TRUE(student.Start(backend, certs.caCert, Lesson("student1", "20001", "0", "900031", "9")));
    QJsonObject a;
    ASSERT_TRUE(teacher.State(
        [](const QJsonObject& s) {
            return s.value("members").toArray() == QJsonArray{"teacher1", "student1", "student3"};
        },
        &a, kPageMs))
        << Text(a).toStdString() << teacher.Dump();
    ASSERT_TRUE(lecture.Wait("loaded", kPageMs)) << lecture.Dump();
    QJsonObject c;
    ASSERT_TRUE(lecture.State(
        [](const QJsonObject& s) { return s.value("online").toObject().value("900032").toInt() >= 1; }, &c,
        kPageMs))
        << Text(c).toStdString() << lecture.Dump();
}

INSTANTIATE_TEST_SUITE_P(Hosts, WBBookProbes,
                         ::testing::Values(BookCase{"DeadAddressAndDeadFirstHost", true, 1}),
                         [](const ::testing::TestParamInfo<BookCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
