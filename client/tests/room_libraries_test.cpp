// The room library that a test profile names for style group 0: only a bare
// name of a library in the program's own library folder replaces the
// one-to-one room; anything else is refused and the product's room stays.
#include "classes/RoomLibraries.h"
#include "standin/SettingsWriter.h"

#include <QFileInfo>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <string>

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

} // namespace

// The file an entry point was loaded from ("" when none).
std::string LibraryOf(const void* function)
{
    Dl_info info{};
    if (function == nullptr || dladdr(function, &info) == 0 || info.dli_fname == nullptr) {
        return {};
    }
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).fileName().toStdString();
}

// Each style group opens its kind's room library, loaded at its first use:
// the one-to-one room, the lecture groups the one-to-N room, group 3 the
// one-to-many video room, group 4 the one-to-four room; a group
// outside the table has none.
TEST(RoomLibrariesByGroup, EachGroupGetsItsKindsLibrary)
{
    RoomLibraries* table = RoomLibraries::GetInstance();
    table->Reset();
    const struct
    {
        int group;
        const char* library;
    } cases[] = {
        {0, "libQZUIRoom1V1.so"},  {1, "libQZUIRoom1VN.so"},  {2, "libQZUIRoom1VN.so"},
        {12, "libQZUIRoom1VN.so"}, {3, "libQZUIRoom1VMv.so"}, {4, "libQZUIRoom1V4.so"},
    };
    for (const auto& c : cases) {
        const RoomLibrary* library = table->ForStyleGroup(c.group);
        ASSERT_NE(library, nullptr) << c.group;
        EXPECT_EQ(LibraryOf(reinterpret_cast<const void*>(library->create)), c.library) << c.group;
        EXPECT_EQ(LibraryOf(reinterpret_cast<const void*>(library->destroy)), c.library) << c.group;
    }
    EXPECT_EQ(table->ForStyleGroup(5), nullptr);
    EXPECT_EQ(table->ForStyleGroup(-1), nullptr);
}
