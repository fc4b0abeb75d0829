// QZMediaPrepare: brings GStreamer's plug-in registry up to date and ends.
// A program's first player then reads a current registry in a few
// milliseconds, while the program itself never holds GStreamer's plug-in
// lists and libraries before it plays something (a class that plays
// nothing never does). No arguments; exit 0 when GStreamer started, 1 when
// it is missing or failed; the base library logs which.
#include <dlfcn.h>

int main()
{
    void* library = ::dlopen("libgstreamer-1.0.so.0", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return 1;
    }
    using InitCheck = int (*)(int* argc, char*** argv, void** error);
    const auto initCheck = reinterpret_cast<InitCheck>(::dlsym(library, "gst_init_check"));
    return initCheck != nullptr && initCheck(nullptr, nullptr, nullptr) != 0 ? 0 : 1;
}
