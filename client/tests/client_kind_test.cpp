// The start-up setting that picks the student or the teacher client.
#include "app/ClientKind.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"

#include <gtest/gtest.h>

namespace {

TEST(ClientKind, StartUpSettingPicksTheClient)
{
    struct Case
    {
        const char* value;
        bool student;
    };
    const Case cases[] = {{"1", true}, {" 1", true},   {"0", false},
                          {"", false}, {"yes", false}, {"10", false}};
    for (const Case& c : cases) {
        IniManager::SetCommonConfigIniValue(QStringLiteral("/CLIENT/StudyCenter"),
                                            QString::fromLatin1(c.value));
        EXPECT_EQ(client::ApplyClientKind(), c.student) << c.value;
        EXPECT_EQ(DataProvider::GetInstance()->IsStudyCenter(), c.student) << c.value;
    }
    DataProvider::GetInstance()->SetStudyCenter(false);
}

} // namespace
