// Course creation: the kind of record per client, the weak current course
// that the last strong holder ends, and readers on other threads.
#include "data/DataProvider.h"
#include "records/QZCourseQZ.h"
#include "records/QZCourseStudyCenter.h"
#include "tests/helpers/HttpTestSupport.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

TEST(DataCourseCreation, CurrentCourseLivesWithItsHolders)
{
    httptest::EnsureLogs();
    DataProvider provider;
    const int before = httptest::ReadMainLog().size();
    EXPECT_TRUE(provider.getCurrentCourse().isNull());
    EXPECT_TRUE(httptest::ReadMainLog().mid(before).contains("[Info] current course is nullptr."));

    QSharedPointer<IQZCourse> first = provider.CreateNewCourse();
    ASSERT_FALSE(first.isNull());
    EXPECT_NE(dynamic_cast<QZCourseQZ*>(first.data()), nullptr);
    EXPECT_EQ(provider.getCurrentCourse(), first);

    QSharedPointer<IQZCourse> second = provider.CreateNewCourse();
    EXPECT_EQ(provider.getCurrentCourse(), second);
    EXPECT_EQ(first->GetCourseStyle(), COURSE_STYLE_UNSET); // still alive for its holder

    // The provider does not keep a dropped course alive.
    QWeakPointer<IQZCourse> watch = second;
    second.reset();
    EXPECT_TRUE(watch.isNull());
    EXPECT_TRUE(provider.getCurrentCourse().isNull());
    first.reset();

    provider.SetStudyCenter(true);
    QSharedPointer<IQZCourse> student = provider.CreateNewCourse();
    EXPECT_NE(dynamic_cast<QZCourseStudyCenter*>(student.data()), nullptr);
}

// HTTP reply callbacks read the current course on worker threads while the
// GUI thread makes and drops courses; each reader gets either nothing or a
// whole, live record.
TEST(DataCourseCreation, ReadersOnOtherThreadsWhileCoursesComeAndGo)
{
    DataProvider provider;
    std::atomic<bool> stop{false};
    std::atomic<int> broken{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                const QSharedPointer<IQZCourse> course = provider.getCurrentCourse();
                if (!course.isNull() && course->GetRecordMaxTime() != 1800) {
                    broken.fetch_add(1);
                }
            }
        });
    }
    for (int i = 0; i < 2000; ++i) {
        QSharedPointer<IQZCourse> course = provider.CreateNewCourse();
        course->SetRuntimeFlag(true);
    } // each course ends with its only holder
    stop.store(true);
    for (std::thread& t : readers) {
        t.join();
    }
    EXPECT_TRUE(provider.getCurrentCourse().isNull());
    EXPECT_EQ(broken.load(), 0);
}

} // namespace
