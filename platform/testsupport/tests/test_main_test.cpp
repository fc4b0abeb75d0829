// The shared test main runs what the tests handed to deleteLater before the
// application object goes, as a program's event loop does when it ends. A
// check that runs after main fails the program when the object is still
// there (only when the test made one: listing the tests makes none).
#include <QObject>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

bool g_made = false;
bool g_destroyed = false;

struct AfterMain
{
    ~AfterMain()
    {
        if (g_made && !g_destroyed) {
            static const char kText[] = "an object handed to deleteLater outlived the test main\n";
            (void)!write(2, kText, sizeof(kText) - 1);
            _exit(3);
        }
    }
} g_afterMain;

TEST(TestMain, WhatATestLeftToDeleteLaterGoesBeforeTheProgramEnds)
{
    auto* left = new QObject;
    QObject::connect(left, &QObject::destroyed, [] { g_destroyed = true; });
    g_made = true;
    left->deleteLater();
}

} // namespace
