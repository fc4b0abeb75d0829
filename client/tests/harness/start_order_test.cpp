// What a start leaves for after the first paint (the browser engine, the
// room libraries) is there in time when a user needs it at once: a class
// handed over at launch opens with its room library, the engine started
// before that library came; a new user's first start shows the agreement
// as a browser page.
#include "harness/TwoClients.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

constexpr quint64 kLesson = 900021;
constexpr quint64 kStudent = 20001;
constexpr int kEnterMs = 60000;
constexpr int kStepMs = 20000;

// Where texts occur in log in this order; -1 for the first one missing.
int FirstOutOfOrder(const QString& log, const QStringList& texts)
{
    int from = 0;
    for (int i = 0; i < texts.size(); ++i) {
        const int at = log.indexOf(texts[i], from);
        if (at < 0) {
            return i;
        }
        from = at + texts[i].size();
    }
    return -1;
}

struct Stand
{
    QTemporaryDir data;
    testsupport::BackendProcess backend;

    bool Start()
    {
        data.setAutoRemove(qEnvironmentVariableIsEmpty("TAVLO_TEST_KEEP"));
        testsupport::BackendProcess::Options options;
        options.keysFile = testsupport::SourceDir() + "/signalling/keys/default_keys.txt";
        options.dataDir = data.path() + "/backend";
        QDir().mkpath(options.dataDir);
        return data.isValid() && backend.Start(options);
    }
};

} // namespace

TEST(StartOrder, AClassHandedOverAtLaunchOpensWithItsRoomLibraryAfterTheEngine)
{
    Stand stand;
    ASSERT_TRUE(stand.Start()) << stand.backend.Error().toStdString();
    roomharness::RoomClient student;
    ASSERT_TRUE(student.Start(stand.backend, stand.data.path() + "/student", "student1",
                              stand.backend.Password(QStringLiteral("student1")),
                              roomharness::EnterClassArguments(kLesson, kStudent, 0)))
        << student.Error().toStdString();
    ASSERT_TRUE(student.WaitShown(QStringLiteral("RoomDialog1V1"), kEnterMs))
        << student.Logs().right(6000).toStdString();

    const QString log = student.Logs();
    // The engine starts at the first paint or for the class, whichever
    // comes first; the room library only when the class is entered.
    for (const QStringList& order :
         {QStringList{"browser engine started (language", "Tavlo name", "browser engine ready in",
                      "room library QZUIRoom1V1 opened for style group 0"},
          QStringList{"Tavlo name",
                      "CreateQZUIRoom:", "room library QZUIRoom1V1 opened for style group 0"}}) {
        const int missing = FirstOutOfOrder(log, order);
        EXPECT_EQ(missing, -1) << "missing or out of order: " << order.value(missing).toStdString() << "\n"
                               << log.right(6000).toStdString();
    }
    // Started once, by whichever came first.
    EXPECT_EQ(log.count("browser engine ready in"), 1);
    EXPECT_EQ(student.Quit(), 0);
}

TEST(StartOrder, ANewUsersFirstStartShowsTheAgreementAsABrowserPage)
{
    Stand stand;
    ASSERT_TRUE(stand.Start()) << stand.backend.Error().toStdString();
    roomharness::RoomClient user;
    ASSERT_TRUE(user.Start(stand.backend, stand.data.path() + "/new", QString(), QString(), {}))
        << user.Error().toStdString();
    ASSERT_TRUE(user.WaitShown(QStringLiteral("agreementPage"), kStepMs))
        << user.Logs().right(6000).toStdString();

    // The page itself answers from inside the engine.
    QString title;
    ASSERT_TRUE(testsupport::WaitFor(
        [&]() {
            title =
                user.PageValue(QStringLiteral("agreementPage"), QStringLiteral("document.title")).toString();
            return !title.isEmpty();
        },
        kStepMs))
        << user.Logs().right(6000).toStdString();
    EXPECT_EQ(title, QStringLiteral("Tavlo user agreement"));
    const QString log = user.Logs();
    EXPECT_FALSE(log.contains("the agreement shows as text"));
    // The page started the engine as the window was made, before any paint.
    const QStringList order{"browser engine started (language", "Tavlo name", "show OnClickArgeemetSlot",
                            "browser engine ready in"};
    const int missing = FirstOutOfOrder(log, order);
    EXPECT_EQ(missing, -1) << "missing or out of order: " << order.value(missing).toStdString();
    EXPECT_EQ(log.count("browser engine ready in"), 1);
    EXPECT_EQ(user.Quit(), 0);
}
