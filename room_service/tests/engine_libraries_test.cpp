// The media engines' system libraries mapped before a class: kept for the
// process's life, the engine's own libraries closed again, and the class's
// own load of the engine afterwards mapping only this product's libraries
// (the load holds the dynamic loader's lock, which every thread start
// waits for).
#include "room/EngineLibraries.h"

#include <QFileInfo>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <link.h>
#include <set>
#include <string>

namespace {

std::set<std::string> Mapped()
{
    std::set<std::string> paths;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name != nullptr && info->dlpi_name[0] == '/') {
                static_cast<std::set<std::string>*>(data)->insert(info->dlpi_name);
            }
            return 0;
        },
        &paths);
    return paths;
}

} // namespace

TEST(EngineLibraries, AfterTheWarmUpAnEnginesLoadMapsOnlyOurOwnLibraries)
{
    const QByteArray runtime = QByteArrayLiteral(ENGINE_RUNTIME_PATH);
    // Ours: the engine folder and the libraries beside it.
    const QString own = QFileInfo(QFileInfo(QString::fromLocal8Bit(runtime)).absolutePath()).absolutePath();
    ASSERT_EQ(dlopen(runtime.constData(), RTLD_LAZY | RTLD_NOLOAD), nullptr);

    EXPECT_GT(room::KeepSystemLibrariesOf({QString::fromLocal8Bit(runtime)}, {own}), 10);
    EXPECT_EQ(dlopen(runtime.constData(), RTLD_LAZY | RTLD_NOLOAD), nullptr) << "the engine stays loaded";

    const std::set<std::string> warm = Mapped();
    void* engine = dlopen(runtime.constData(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(engine, nullptr) << dlerror();
    std::string others;
    for (const std::string& path : Mapped()) {
        if (warm.count(path) == 0 && !QString::fromStdString(path).startsWith(own + QLatin1Char('/'))) {
            others += path + "\n";
        }
    }
    dlclose(engine);
    EXPECT_EQ(others, "") << "the class's load mapped system libraries";
    // All kept already; a library that does not open is passed over.
    EXPECT_EQ(room::KeepSystemLibrariesOf(
                  {QString::fromLocal8Bit(runtime), QStringLiteral("/nonexistent/libnone.so")}, {own}),
              0);
}
