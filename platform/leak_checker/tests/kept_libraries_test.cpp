// Which libraries a program unloads at their last close: ours always; a
// system library only outside the leak checker, which keeps it so that the
// blocks it holds at exit are reported with its name.
#include <dlfcn.h>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

bool Mapped(const std::string& path)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        if (line.find(path) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Opens the library (which no one else holds), returns its file and closes it.
std::string OpenedAndClosed(const char* name, const char* symbol)
{
    if (void* held = ::dlopen(name, RTLD_NOW | RTLD_NOLOAD)) {
        ::dlclose(held);
        ADD_FAILURE() << name << " is already loaded: the test needs one only it opens";
        return {};
    }
    void* handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        ADD_FAILURE() << "dlopen " << name << ": " << ::dlerror();
        return {};
    }
    Dl_info info{};
    void* entry = ::dlsym(handle, symbol);
    if (entry == nullptr || ::dladdr(entry, &info) == 0 || info.dli_fname == nullptr) {
        ADD_FAILURE() << name << " has no " << symbol;
        ::dlclose(handle);
        return {};
    }
    const std::string file = info.dli_fname;
    EXPECT_TRUE(Mapped(file)) << file;
    EXPECT_EQ(0, ::dlclose(handle)) << ::dlerror();
    return file;
}

} // namespace

TEST(KeptLibraries, OursUnloadAndTheSystemsStayOnlyUnderTheLeakChecker)
{
    const std::string own = OpenedAndClosed(OWN_LIBRARY, "KeptLibrariesOwn");
    ASSERT_FALSE(own.empty());
    EXPECT_FALSE(Mapped(own)) << "a library of ours unloads at its last close";

    const std::string system = OpenedAndClosed("libcjson.so.1", "cJSON_Version");
    ASSERT_FALSE(system.empty());
#ifdef __SANITIZE_ADDRESS__
    EXPECT_TRUE(Mapped(system)) << "the leak checker keeps a system library until the end";
#else
    EXPECT_FALSE(Mapped(system)) << "a system library unloads at its last close";
#endif
}
