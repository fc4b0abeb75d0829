// Two classroom members in two processes (chat-probe) chat through the
// back-end stand-in: texts and a pasted picture shown once at the other
// side, a sensitive word stopped at the sender, and a teacher's block that
// mutes the student's input box; a teacher's magic expression that plays
// once on both sides.
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr int kWaitMs = 60000;
// A teacher's uid carries the teacher's role style in its top byte.
const QString kTeacherUid = QString::number((quint64(1) << 56) | 10001);

class ChatMember
{
public:
    ~ChatMember()
    {
        if (m_process.state() != QProcess::NotRunning) {
            Do({{"op", "quit"}});
            m_process.closeWriteChannel();
            if (!m_process.waitForFinished(10000)) {
                m_process.kill();
                m_process.waitForFinished(3000);
            }
        }
    }

    bool Start(const testsupport::BackendProcess& backend, quint64 uid, const QString& nick, int roleStyle,
               const QString& token, const QStringList& extra = {})
    {
        m_process.setProgram(QDir(testsupport::BinDir()).filePath("chat-probe"));
        m_process.setArguments(QStringList{"--signalling", QString::number(backend.SignallingPort()),
                                           "--http", QString::number(backend.HttpPort()), "--uid",
                                           QString::number(uid), "--nick", nick, "--class", "900001",
                                           "--role-style", QString::number(roleStyle), "--token", token,
                                           "--teacher", kTeacherUid} +
                               extra);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TAVLO_SVC_KEYS",
                   QDir(testsupport::SourceDir()).filePath("signalling/keys/default_keys.txt"));
        // Each member its own profile, settings and picture folder.
        env.insert("HOME", m_home.path());
        env.insert("XDG_CONFIG_HOME", m_home.path() + "/config");
        env.insert("XDG_DATA_HOME", m_home.path() + "/data");
        env.insert("XDG_CACHE_HOME", m_home.path() + "/cache");
        env.insert("XDG_RUNTIME_DIR", m_home.path() + "/run");
        env.insert("TAVLO_COMMON_DATA_DIR", m_home.path() + "/common");
        QDir(m_home.path()).mkpath("run");
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { Read(); });
        m_process.start();
        return m_process.waitForStarted(kWaitMs) && Wait("ready");
    }

    void Do(const QJsonObject& command)
    {
        m_process.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
    }

    bool Wait(const QString& signal, QJsonObject* out = nullptr)
    {
        long at = -1;
        testsupport::WaitFor(
            [&] {
                at = Find(signal);
                return at >= 0;
            },
            kWaitMs);
        if (at < 0) {
            return false;
        }
        if (out != nullptr) {
            *out = m_lines[size_t(at)];
        }
        m_lines.erase(m_lines.begin() + at);
        return true;
    }

    bool WaitMember(const QString& uid)
    {
        return testsupport::WaitFor(
            [&] {
                for (const QJsonObject& line : m_lines) {
                    if (line["signal"].toString() == "member" && line["uid"].toString() == uid) {
                        return true;
                    }
                }
                return false;
            },
            kWaitMs);
    }

    // The page's value of a script expression.
    QJsonValue Eval(const QString& expression)
    {
        Do({{"op", "eval"}, {"expr", expression}});
        QJsonObject line;
        return Wait("eval", &line) ? line.value("value") : QJsonValue();
    }

    // Waits until the page's value of the expression is the expected one.
    bool EvalUntil(const QString& expression, const QJsonValue& expected)
    {
        return testsupport::WaitFor([&] { return Eval(expression) == expected; }, kWaitMs);
    }

    QJsonObject State()
    {
        Do({{"op", "state"}});
        QJsonObject line;
        Wait("state", &line);
        return line;
    }

    void Say(const QString& text)
    {
        Do({{"op", "type"}, {"text", text}});
        Do({{"op", "send"}});
    }

    // The ids of the "magicPlay" lines so far, taken out of the lines.
    QStringList TakePlays(bool* anyOwn = nullptr)
    {
        QStringList ids;
        QJsonObject line;
        while (Find("magicPlay") >= 0 && Wait("magicPlay", &line)) {
            ids << line["id"].toString();
            if (anyOwn != nullptr && line["own"].toBool()) {
                *anyOwn = true;
            }
        }
        return ids;
    }

    QString Home() const { return m_home.path(); }
    std::string Dump() const
    {
        QStringList out;
        for (const QJsonObject& l : m_lines) {
            out << QString::fromUtf8(QJsonDocument(l).toJson(QJsonDocument::Compact));
        }
        return out.join('\n').toStdString();
    }

private:
    long Find(const QString& signal) const
    {
        for (size_t i = 0; i < m_lines.size(); ++i) {
            if (m_lines[i]["signal"].toString() == signal) {
                return long(i);
            }
        }
        return -1;
    }
    void Read()
    {
        m_buffer += m_process.readAllStandardOutput();
        int end = 0;
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            m_lines.push_back(QJsonDocument::fromJson(m_buffer.left(end)).object());
            m_buffer.remove(0, end + 1);
        }
    }

    QTemporaryDir m_home;
    QProcess m_process;
    QByteArray m_buffer;
    std::vector<QJsonObject> m_lines;
};

// How many shown records hold that text.
QString CountText(const QString& text)
{
    return QStringLiteral("Array.prototype.filter.call(document.querySelectorAll('#records li'),"
                          "function(li){return li.textContent.indexOf('%1')>=0;}).length")
        .arg(text);
}

} // namespace

TEST(ChatProbe, TwoMembersChatWithTextAndPictures)
{
    testsupport::BackendProcess backend;
    ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
    ChatMember student;
    ChatMember teacher;
    ASSERT_TRUE(student.Start(backend, 20001, "student1", 0, "token-student1"));
    ASSERT_TRUE(teacher.Start(backend, 10001, "teacher1", 1, "token-teacher1"));
    for (ChatMember* member : {&student, &teacher}) {
        ASSERT_TRUE(member->Wait("pageLoaded")) << member->Dump();
        member->Do({{"op", "enter"}});
    }
    ASSERT_TRUE(student.WaitMember(kTeacherUid)) << student.Dump();
    ASSERT_TRUE(teacher.WaitMember("20001")) << teacher.Dump();

    // Texts both ways, each shown once on both sides.
    student.Say("hello from student");
    ASSERT_TRUE(teacher.EvalUntil(CountText("hello from student"), 1));
    EXPECT_TRUE(student.EvalUntil(CountText("hello from student"), 1));
    teacher.Say("hello from teacher");
    ASSERT_TRUE(student.EvalUntil(CountText("hello from teacher"), 1));
    EXPECT_TRUE(teacher.EvalUntil(CountText("hello from teacher"), 1));

    // A pasted picture reaches the teacher's page after its download.
    QImage picture(24, 16, QImage::Format_RGB32);
    picture.fill(QColor(200, 40, 90));
    const QString file = student.Home() + "/pasted.png";
    ASSERT_TRUE(picture.save(file));
    student.Do({{"op", "paste"}, {"file", file}});
    student.Do({{"op", "send"}});
    const QString downloaded =
        "Array.prototype.filter.call(document.querySelectorAll('#records img.pic'),"
        "function(i){return i.src.indexOf('receiving.gif')<0 && i.naturalWidth==24;}).length";
    EXPECT_TRUE(teacher.EvalUntil(downloaded, 1));
    EXPECT_TRUE(teacher.EvalUntil("document.querySelectorAll('#records img.pic').length", 1));

    // A sensitive word stops at the sender; the next message still goes.
    student.Say("a badword here");
    EXPECT_TRUE(student.EvalUntil("chat_state().rejected", 1));
    student.Say("after the word");
    ASSERT_TRUE(teacher.EvalUntil(CountText("after the word"), 1));
    EXPECT_TRUE(teacher.EvalUntil(CountText("badword"), 0));

    // The teacher blocks the student, whose input box turns muted.
    EXPECT_TRUE(student.State()["editEnabled"].toBool());
    teacher.Do({{"op", "block"}, {"uid", "20001"}, {"on", true}});
    EXPECT_TRUE(testsupport::WaitFor([&] { return !student.State()["editEnabled"].toBool(true); }, kWaitMs));
    EXPECT_FALSE(student.State()["editText"].toString().isEmpty());
}

TEST(ChatProbe, TeachersMagicExpressionPlaysOnceOnBoth)
{
    testsupport::BackendProcess backend;
    ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();
    ChatMember student;
    ChatMember teacher;
    ASSERT_TRUE(student.Start(backend, 20001, "student1", 0, "token-student1", {"--emoji", "1"}));
    ASSERT_TRUE(teacher.Start(backend, 10001, "teacher1", 1, "token-teacher1", {"--emoji", "1"}));
    for (ChatMember* member : {&student, &teacher}) {
        ASSERT_TRUE(member->Wait("magicReady")) << member->Dump();
        member->Do({{"op", "enter"}});
    }
    ASSERT_TRUE(student.WaitMember(kTeacherUid)) << student.Dump();
    ASSERT_TRUE(teacher.WaitMember("20001")) << teacher.Dump();

    // Two expressions one after the other: a receiver that sent a play on
    // would make the teacher play the first one again before the second.
    for (const char* id : {"M01", "M02"}) {
        teacher.Do({{"op", "magic"}, {"id", id}});
        ASSERT_TRUE(teacher.Wait("magicOver")) << teacher.Dump();
        ASSERT_TRUE(student.Wait("magicOver")) << student.Dump();
    }
    bool studentOwn = false;
    bool teacherOwn = false;
    EXPECT_EQ(student.TakePlays(&studentOwn), QStringList({"M01", "M02"}));
    EXPECT_EQ(teacher.TakePlays(&teacherOwn), QStringList({"M01", "M02"}));
    EXPECT_FALSE(studentOwn);
    EXPECT_TRUE(teacherOwn);
    // The teacher's chat line with the picture reaches the student once.
    ASSERT_TRUE(student.Wait("pageLoaded")) << student.Dump();
    EXPECT_TRUE(student.EvalUntil(CountText("Sent a"), 2));
}
