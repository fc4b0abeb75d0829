// The room library that a test profile names for style group 0: only a bare
// name of a library in the program's own library folder replaces the
// one-to-one room; anything else is refused and the product's room stays.
#include "classes/PlaceholderRoom.h"
#include "classes/RoomLibraries.h"
#include "one_to_many/RoomController1VMv.h"
#include "one_to_n/RoomController1VN.h"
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

} // namespace

// Each style group opens its kind's room: the lecture groups the one-to-N
// room, the kinds not built yet the placeholder; a group outside the table
// has none.
TEST(RoomLibrariesByGroup, EachGroupGetsItsKindsLibrary)
{
    RoomLibraries* table = RoomLibraries::GetInstance();
    table->Reset();
    const struct
    {
        int group;
        CreateRoomControllerFn create;
        DestroyRoomControllerFn destroy;
    } cases[] = {
        {0, &RoomController1V1::CreateController, &RoomController1V1::DestroyController},
        {1, &RoomController1VN::CreateController, &RoomController1VN::DestroyController},
        {2, &RoomController1VN::CreateController, &RoomController1VN::DestroyController},
        {12, &RoomController1VN::CreateController, &RoomController1VN::DestroyController},
        {3, &RoomController1VMv::CreateController, &RoomController1VMv::DestroyController},
        {4, &PlaceholderRoom::CreateController, &PlaceholderRoom::DestroyController},
    };
    for (const auto& c : cases) {
        const RoomLibrary* library = table->ForStyleGroup(c.group);
        ASSERT_NE(library, nullptr) << c.group;
        EXPECT_EQ(library->create, c.create) << c.group;
        EXPECT_EQ(library->destroy, c.destroy) << c.group;
    }
    EXPECT_EQ(table->ForStyleGroup(5), nullptr);
    EXPECT_EQ(table->ForStyleGroup(-1), nullptr);
}
