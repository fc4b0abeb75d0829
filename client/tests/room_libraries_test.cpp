// The room library that a test profile names for style group 0: only a bare
// name of a library in the program's own library folder replaces the
// one-to-one room; anything else is refused and the product's room stays.
#include "classes/PlaceholderRoom.h"
#include "classes/RoomLibraries.h"
#include "one_to_four/RoomController1V4.h"
#include "one_to_many/RoomController1VMv.h"
#include "one_to_one/RoomController1V1.h"
#include "standin/SettingsWriter.h"

#include <gtest/gtest.h>

namespace {

bool WriteRoomLibrary(const QString& name)
{
    standin::Settings settings;
    settings.ports = {1, 1, 0};
    settings.roomLibraryGroup0 = name;
    QString error;
    const bool written = standin::Write(settings, &error);
    EXPECT_TRUE(written) << error.toStdString();
    return written;
}

TEST(RoomLibrariesTestMode, OnlyANamedLibraryOfTheProgramsFolderReplacesGroupZero)
{
    RoomLibraries* table = RoomLibraries::GetInstance();
    table->Reset();
    ASSERT_NE(table->ForStyleGroup(0), nullptr);
    const CreateRoomControllerFn product = table->ForStyleGroup(0)->create;

    for (const char* refused : {"../lib/QZUIRoomSample", "/tmp/libQZUIRoomSample", "QZUIRoom Sample",
                                "NoSuchRoomLibrary", "QZAssistant"}) {
        ASSERT_TRUE(WriteRoomLibrary(QString::fromLatin1(refused)));
        EXPECT_FALSE(table->ApplyTestMode()) << refused;
        EXPECT_EQ(table->ForStyleGroup(0)->create, product) << refused;
    }

    ASSERT_TRUE(WriteRoomLibrary(QStringLiteral("QZUIRoomSample")));
    EXPECT_TRUE(table->ApplyTestMode());
    const RoomLibrary* sample = table->ForStyleGroup(0);
    ASSERT_NE(sample, nullptr);
    EXPECT_NE(sample->create, product);
    IRoomController* controller = sample->create(0);
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->GetClassIndex(), 0);
    sample->destroy(controller);
    // The other groups keep theirs.
    EXPECT_NE(table->ForStyleGroup(1)->create, sample->create);
    table->Reset();
    EXPECT_EQ(table->ForStyleGroup(0)->create, product);
}

// The product's table: style group 3 (the one-to-many video classes of
// styles 9 and 16) opens the one-to-many video room, not the placeholder.
TEST(RoomLibrariesProduct, GroupThreeIsTheOneToManyVideoRoom)
{
    RoomLibraries* table = RoomLibraries::GetInstance();
    table->Reset();
    const RoomLibrary* group3 = table->ForStyleGroup(3);
    ASSERT_NE(group3, nullptr);
    EXPECT_EQ(group3->create, &RoomController1VMv::CreateController);
    EXPECT_EQ(group3->destroy, &RoomController1VMv::DestroyController);
    EXPECT_EQ(table->ForStyleGroup(0)->create, &RoomController1V1::CreateController);
}

// Style group 4 (style 9 with sub type 5) opens the one-to-four room; the
// one-to-N groups still have the placeholder.
TEST(RoomLibrariesProduct, GroupFourIsTheOneToFourRoom)
{
    RoomLibraries* table = RoomLibraries::GetInstance();
    table->Reset();
    const RoomLibrary* group4 = table->ForStyleGroup(4);
    ASSERT_NE(group4, nullptr);
    EXPECT_EQ(group4->create, &RoomController1V4::CreateController);
    EXPECT_EQ(group4->destroy, &RoomController1V4::DestroyController);
    for (int group : {1, 2, 12}) {
        EXPECT_EQ(table->ForStyleGroup(group)->create, &PlaceholderRoom::CreateController) << group;
    }
}

} // namespace
