// Decorations on a member's camera end to end, set up as scripts/demo sets
// up a client: the back-end stand-in, profiles written by
// tavlo-standin-settings, the teacher's decoration cache filled from the
// stand-in's catalogue by decoration-probe, and two qzroom-probe processes in
// the seed's one-to-one class on the real engine set. The teacher's camera
// shows the drawn face; the student's decoded pictures show what the
// teacher's room drew on it.

#include "helpers/ProbeProcess.h"
#include "helpers/SyntheticFace.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace {

constexpr int kWaitMs = 60000;
constexpr int kShowMs = 20000;

// The stand-in catalogue's stickers: 101 a hat (amber star), 102 glasses
// (red heart), 105 an award (yellow star).
bool Amber(QRgb c)
{
    return qRed(c) > 190 && qGreen(c) > 140 && qGreen(c) < 230 && qBlue(c) < 90;
}
bool Red(QRgb c)
{
    return qRed(c) > 170 && qGreen(c) < 100 && qBlue(c) < 100;
}
bool Yellow(QRgb c)
{
    return qRed(c) > 190 && qGreen(c) > 170 && qBlue(c) < 90;
}

double Share(const QImage& image, QRect area, const std::function<bool(QRgb)>& wanted)
{
    area = area.intersected(image.rect());
    if (area.isEmpty()) {
        return 0.0;
    }
    int hits = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            hits += wanted(image.pixel(x, y)) ? 1 : 0;
        }
    }
    return double(hits) / double(area.width() * area.height());
}

QMap<QString, QString> Exports(const QByteArray& text)
{
    QMap<QString, QString> env;
    static const QRegularExpression line(QStringLiteral("^export ([A-Za-z_][A-Za-z0-9_]*)='(.*)'$"));
    for (const QByteArray& raw : text.split('\n')) {
        const auto match = line.match(QString::fromUtf8(raw));
        if (match.hasMatch()) {
            env.insert(match.captured(1),
                       match.captured(2).replace(QStringLiteral("'\\''"), QStringLiteral("'")));
        }
    }
    return env;
}

// A profile as scripts/demo writes one; its environment.
QMap<QString, QString> Profile(testsupport::BackendProcess& backend, const QString& home,
                               const QStringList& extra)
{
    QProcess writer;
    writer.setProgram(QDir(testsupport::BinDir()).filePath("tavlo-standin-settings"));
    writer.setArguments(QStringList{"--ready",
                                    QStringLiteral(R"({"signalling": %1, "http": %2, "media": %3})")
                                        .arg(backend.SignallingPort())
                                        .arg(backend.HttpPort())
                                        .arg(backend.MediaPort()),
                                    "--data", backend.DataDir(), "--home", home} +
                        extra);
    writer.start();
    if (!testsupport::Ended(writer, kWaitMs) || writer.exitCode() != 0) {
        ADD_FAILURE() << writer.readAllStandardError().toStdString();
        return {};
    }
    QMap<QString, QString> env = Exports(writer.readAllStandardOutput());
    env.insert("QT_QPA_PLATFORM", "offscreen");
    return env;
}

class Road
{
public:
    explicit Road(probetest::Probe& student, const QString& folder) : m_student(student), m_folder(folder) {}
    // The student's latest picture of the teacher, once it is a new one.
    QImage Picture()
    {
        const QString path = QDir(m_folder).filePath(QStringLiteral("seen.png"));
        m_student.Do({{"op", "picture"}, {"which", "remote"}, {"path", path}});
        QJsonObject seen;
        if (!m_student.Wait("picture", &seen) || !seen["ok"].toBool()) {
            return QImage();
        }
        return QImage(path);
    }
    // Waits until a picture passes check; the last picture is kept.
    bool WaitFor(const std::function<bool(const QImage&)>& check, int timeoutMs = kShowMs)
    {
        return testsupport::WaitFor(
            [&] {
                m_last = Picture();
                return !m_last.isNull() && check(m_last);
            },
            timeoutMs);
    }
    QImage m_last;

private:
    probetest::Probe& m_student;
    QString m_folder;
};

} // namespace

TEST(DecorationsRoad, HatGlassesAndAnAwardOnTheTeachersFaceReachTheStudent)
{
    testsupport::BackendProcess backend;
    testsupport::BackendProcess::Options options;
    options.keysFile = testsupport::SourceDir() + "/signalling/keys/default_keys.txt";
    ASSERT_TRUE(backend.Start(options)) << backend.Error().toStdString();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    folder.setAutoRemove(qEnvironmentVariableIsEmpty("TAVLO_TEST_KEEP"));

    // The teacher's camera shows the drawn face at 640 x 480, below the
    // engine's counter blocks (the top 260 rows).
    decorations_test::SyntheticFaceOptions drawn;
    drawn.centre = QPointF(320, 370);
    drawn.scale = 0.95;
    const auto face = decorations_test::DrawSyntheticFace(drawn);
    const QString picture = folder.filePath("face.png");
    ASSERT_TRUE(face.image.save(picture));
    const auto point = [&](int k) { return face.points[std::size_t(k)].toPoint(); };

    QMap<QString, QString> teacherEnv = Profile(backend, folder.filePath("teacher"),
                                                {"--camera-size", "640x480", "--camera-picture", picture});
    QMap<QString, QString> studentEnv =
        Profile(backend, folder.filePath("student"), {"--camera-size", "640x480"});
    ASSERT_TRUE(teacherEnv.contains("HOME") && studentEnv.contains("HOME"));
    // Each probe enters with its member's own sign-in token, the catalogue's too.
    teacherEnv.insert(testsupport::BackendProcess::kProbeTokenVariable,
                      QString::fromUtf8(backend.MemberToken(10001)));
    studentEnv.insert(testsupport::BackendProcess::kProbeTokenVariable,
                      QString::fromUtf8(backend.MemberToken(20001)));

    // The teacher's cache folder holds the catalogue's packages, as the
    // room's decoration model leaves them.
    QProcess catalogue;
    catalogue.setProgram(QDir(testsupport::BinDir()).filePath("decoration-probe"));
    catalogue.setArguments({"--user", "teacher1"});
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (auto it = teacherEnv.begin(); it != teacherEnv.end(); ++it) {
        env.insert(it.key(), it.value());
    }
    catalogue.setProcessEnvironment(env);
    catalogue.start();
    ASSERT_TRUE(testsupport::Ended(catalogue, kWaitMs));
    ASSERT_EQ(catalogue.exitCode(), 0) << catalogue.readAllStandardError().toStdString();

    const QString engines = QDir(testsupport::BinDir()).filePath("../lib/Strell8");
    probetest::Probe teacher;
    probetest::Probe student;
    ASSERT_TRUE(teacher.StartWith(backend,
                                  {"--uid", "10001", "--nick", "teacher1", "--role", "1", "--role-style", "1",
                                   "--class", "900001", "--sdkpath", engines},
                                  teacherEnv))
        << teacher.Dump().toStdString();
    ASSERT_TRUE(student.StartWith(
        backend, {"--uid", "20001", "--nick", "student1", "--class", "900001", "--sdkpath", engines},
        studentEnv))
        << student.Dump().toStdString();
    for (probetest::Probe* member : {&teacher, &student}) {
        member->Do({{"op", "enter"}});
        QJsonObject seen;
        ASSERT_TRUE(member->Wait("OnAVSDKSwitched", &seen, nullptr, kWaitMs)) << member->Dump().toStdString();
        ASSERT_EQ(seen["engine"].toInt(), 8);
    }
    teacher.Do({{"op", "video"}, {"uid", "20001"}});
    // The teacher's uid carries its role in the top byte.
    student.Do({{"op", "video"}, {"uid", QString::number((quint64(1) << 56) | 10001u)}});

    const QRect hatBand(point(19).x(), std::min(point(19).y(), point(24).y()) - 45,
                        point(24).x() - point(19).x(), 40);
    const QRect glassesBand(point(36).x(), point(36).y() - 25, point(45).x() - point(36).x(), 30);
    const QRect awardArea(100, 80, 60, 60);
    Road road(student, folder.path());
    // The face arrives undecorated.
    ASSERT_TRUE(road.WaitFor([&](const QImage& p) { return p.size() == QSize(640, 480); }, kWaitMs))
        << student.Dump().toStdString() << teacher.Dump().toStdString();
    EXPECT_LT(Share(road.m_last, hatBand, Amber), 0.01);
    EXPECT_LT(Share(road.m_last, glassesBand, Red), 0.01);

    // The hat on the brows; then, the list grown as the classroom grows
    // it, the glasses over the eyes (they cover the hat's lower part) and
    // an award at (100, 80) of a 640 x 480 reference.
    QJsonObject seen;
    teacher.Do({{"op", "decorate"}, {"list", QJsonArray{QJsonObject{{"id", 101}}}}});
    ASSERT_TRUE(teacher.Wait("decorate", &seen));
    EXPECT_TRUE(seen["ok"].toBool());
    const bool hat = road.WaitFor([&](const QImage& p) { return Share(p, hatBand, Amber) > 0.1; });
    road.m_last.save(folder.filePath("hat.png"));
    EXPECT_TRUE(hat) << "hat " << Share(road.m_last, hatBand, Amber) << "\n" << teacher.Dump().toStdString();
    EXPECT_LT(Share(road.m_last, glassesBand, Red), 0.01);

    teacher.Do(
        {{"op", "decorate"},
         {"list", QJsonArray{QJsonObject{{"id", 101}}, QJsonObject{{"id", 102}},
                             QJsonObject{{"id", 105}, {"x", 100}, {"y", 80}, {"cx", 640}, {"cy", 480}}}}});
    ASSERT_TRUE(teacher.Wait("decorate", &seen));
    EXPECT_TRUE(seen["ok"].toBool());
    const bool shown = road.WaitFor([&](const QImage& p) {
        return Share(p, glassesBand, Red) > 0.2 && Share(p, awardArea, Yellow) > 0.1;
    });
    road.m_last.save(folder.filePath("decorated.png"));
    EXPECT_TRUE(shown) << "glasses " << Share(road.m_last, glassesBand, Red) << " award "
                       << Share(road.m_last, awardArea, Yellow);

    teacher.Do({{"op", "decorate"}, {"list", QJsonArray{}}});
    ASSERT_TRUE(teacher.Wait("decorate", &seen));
    EXPECT_TRUE(road.WaitFor([&](const QImage& p) {
        return Share(p, hatBand, Amber) < 0.01 && Share(p, glassesBand, Red) < 0.01 &&
               Share(p, awardArea, Yellow) < 0.01;
    }));

    EXPECT_EQ(teacher.Quit(), 0);
    EXPECT_EQ(student.Quit(), 0);
}
