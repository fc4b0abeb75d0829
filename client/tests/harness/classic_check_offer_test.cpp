// A new user's first sign-in on the real program: two seeded students, each
// a QZClient process with a fresh profile (nothing in it records a device
// check), meet the recommendation bar over their timetable. The one who
// agrees gets the classic device dialog with its guided detection and closes
// it the way a user does; the one who declines keeps the timetable, and
// neither is asked again in that run.
#include "harness/TwoClients.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

constexpr int kSignInMs = 60000;
constexpr int kStepMs = 20000;
const QString kOffer = QStringLiteral("ClassicCheckOffer");
const QString kDialog = QStringLiteral("DeviceSetting");

} // namespace

TEST(ClassicCheckOffer, AFreshProfileIsAskedAndTheDialogOpensOnlyOnYes)
{
    const roomharness::TestFolder data;
    ASSERT_TRUE(data.IsValid());
    testsupport::BackendProcess backend;
    ASSERT_TRUE(backend.Start()) << backend.Error().toStdString();

    roomharness::RoomClient agrees;
    roomharness::RoomClient declines;
    agrees.SetStudentClient(true);
    declines.SetStudentClient(true);
    ASSERT_TRUE(agrees.Start(backend, data.Path() + QStringLiteral("/agrees"), QStringLiteral("student1"),
                             backend.Password(QStringLiteral("student1")), {}))
        << agrees.Error().toStdString();
    ASSERT_TRUE(declines.Start(backend, data.Path() + QStringLiteral("/declines"), QStringLiteral("student2"),
                               backend.Password(QStringLiteral("student2")), {}))
        << declines.Error().toStdString();

    for (roomharness::RoomClient* client : {&agrees, &declines}) {
        ASSERT_TRUE(client->WaitShown(QStringLiteral("enter0"), kSignInMs))
            << client->Logs().right(6000).toStdString();
        ASSERT_TRUE(client->WaitShown(kOffer, kStepMs)) << client->Logs().right(6000).toStdString();
        // The bar asks; nothing opens before the user answers.
        EXPECT_FALSE(client->Find(kDialog).value("visible").toBool());
        EXPECT_TRUE(client->Find(QStringLiteral("ClassicCheckOfferYes")).value("visible").toBool());
        // It covers nothing of the lesson card the user enters by.
        EXPECT_FALSE(roomharness::RectOf(client->Find(kOffer))
                         .intersects(roomharness::RectOf(client->Find(QStringLiteral("enter0")))));
        // Nor the round entries that stand on the timetable's foot.
        for (const char* entry : {"afterClassReviewEntry", "unitTaskEntry"}) {
            const QJsonObject found = client->Find(QLatin1String(entry));
            if (found.value("visible").toBool()) {
                EXPECT_FALSE(roomharness::RectOf(client->Find(kOffer)).intersects(roomharness::RectOf(found)))
                    << entry;
            }
        }
    }

    // "Not now": the bar goes, the timetable stays usable, no dialog.
    EXPECT_TRUE(declines.Press(QStringLiteral("ClassicCheckOfferNo")).value("ok").toBool());
    EXPECT_TRUE(declines.WaitGone(kOffer, kStepMs));
    EXPECT_TRUE(declines.Find(QStringLiteral("enter0")).value("visible").toBool());

    // "Check now": the dialog opens over the main window on its guided
    // detection; its close button shuts it (once the detection has begun,
    // through the close box's "End").
    EXPECT_TRUE(agrees.PressQueued(QStringLiteral("ClassicCheckOfferYes")).value("ok").toBool());
    ASSERT_TRUE(agrees.WaitShown(kDialog, kStepMs)) << agrees.Logs().right(6000).toStdString();
    EXPECT_FALSE(agrees.Find(kOffer).value("visible").toBool());
    EXPECT_TRUE(agrees.Logs().contains(QStringLiteral("classic device check accepted")));
    EXPECT_TRUE(agrees.Logs().contains(QStringLiteral("classic device check (ISGPUTEST")));
    EXPECT_TRUE(agrees.PressQueued(QStringLiteral("device_setting_close")).value("ok").toBool());
    bool boxShown = false;
    ASSERT_TRUE(testsupport::WaitFor(
        [&] {
            boxShown = agrees.Find(QStringLiteral("close_box_end")).value("visible").toBool();
            return boxShown || !agrees.Find(kDialog).value("visible").toBool();
        },
        kStepMs))
        << agrees.Logs().right(6000).toStdString();
    if (boxShown) {
        EXPECT_TRUE(agrees.PressQueued(QStringLiteral("close_box_end")).value("ok").toBool());
    }
    EXPECT_TRUE(agrees.WaitGone(kDialog, kStepMs)) << agrees.Logs().right(6000).toStdString();

    const QString declined = declines.Logs();
    EXPECT_TRUE(declined.contains(QStringLiteral("classic device check declined")));
    EXPECT_FALSE(declined.contains(QStringLiteral("classic device check accepted")));
    EXPECT_FALSE(declines.Find(kDialog).value("visible").toBool());
    for (roomharness::RoomClient* client : {&agrees, &declines}) {
        EXPECT_EQ(client->Logs().count(QStringLiteral("classic device check recommended")), 1);
        EXPECT_EQ(client->Quit(), 0) << client->Error().toStdString();
    }
}
