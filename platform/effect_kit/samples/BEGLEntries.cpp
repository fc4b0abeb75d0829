/*
 * Resolves EGL and OpenGL ES functions at run time into a map from name to address, so nothing
 * here links against the GL libraries. load walks the two name lists once, opening each library
 * through open and looking up its names with dlsym; entry then only reads the map. Neither takes a
 * lock, so load has to finish before other threads call entry.
 */
#include "effect_samples/BEGLEntries.h"

#include "effect_samples/BEKit.h"

#include <dlfcn.h>
#include <sys/stat.h>

namespace effect_samples {
namespace {

// Each list is looked up only in its own library. A new entry needs just its name here, as load
// takes the counts from the arrays: 14 here and 24 below, 38 when all resolve.
const char* const kEglEntries[] = {"eglGetProcAddress", "eglGetDisplay",   "eglInitialize",
                                   "eglTerminate",      "eglChooseConfig", "eglCreateContext",
                                   "eglDestroyContext", "eglMakeCurrent",  "eglCreatePbufferSurface",
                                   "eglDestroySurface", "eglGetError",     "eglBindAPI",
                                   "eglQueryString",    "eglSwapBuffers"};
const char* const kGlesEntries[] = {"glGetString",          "glGetError",
                                    "glViewport",           "glClear",
                                    "glClearColor",         "glGenTextures",
                                    "glDeleteTextures",     "glBindTexture",
                                    "glTexImage2D",         "glTexParameteri",
                                    "glReadPixels",         "glGenFramebuffers",
                                    "glBindFramebuffer",    "glFramebufferTexture2D",
                                    "glDeleteFramebuffers", "glCreateShader",
                                    "glShaderSource",       "glCompileShader",
                                    "glCreateProgram",      "glAttachShader",
                                    "glLinkProgram",        "glUseProgram",
                                    "glDrawArrays",         "glFinish"};

// stat follows symbolic links, so a link to a library file counts; a missing path or a folder
// gives false.
bool isFile(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The application folder's copy, else the system's; the path it came from.
void* open(const std::string& folder, const char* name, std::string* from)
{
    // Trailing slashes are dropped before one is added: "/app//" leads to "/app/libEGL.so.1".
    std::string own = folder;
    while (!own.empty() && own.back() == '/') {
        own.pop_back();
    }
    own += "/";
    own += name;
    // Checking first keeps a folder without its own copy quiet; only a copy that exists but does
    // not load is logged.
    if (isFile(own)) {
        // RTLD_NOW makes unresolved symbols fail here, where the system's library can still step
        // in, and not at a later GL call. RTLD_LOCAL keeps the library's symbols out of the global
        // scope.
        if (void* library = dlopen(own.c_str(), RTLD_NOW | RTLD_LOCAL)) {
            *from = own;
            return library;
        }
        // dlerror describes the latest failure, so it is read before the next dlopen.
        BELog(QStringLiteral("GL library %1 did not load: %2")
                  .arg(QString::fromStdString(own), QString::fromUtf8(dlerror())));
    }
    // A name without a slash makes the dynamic linker search its usual library paths.
    if (void* library = dlopen(name, RTLD_NOW | RTLD_LOCAL)) {
        *from = name;
        return library;
    }
    BELog(QStringLiteral("GL library %1 not found: its entries stay empty").arg(QLatin1String(name)));
    return nullptr;
}

} // namespace

BEGLEntries& BEGLEntries::instance()
{
    // Never destroyed, like the libraries it opened.
    static BEGLEntries* entries = new BEGLEntries;
    return *entries;
}

int BEGLEntries::load(const std::string& applicationFolder)
{
    if (m_loaded) {
        return int(m_entries.size());
    }
    // Set before any library is tried, so a failed load is not repeated; later calls return the
    // same count.
    m_loaded = true;
    struct Set
    {
        const char* library;
        const char* const* names;
        std::size_t count;
        std::string* path;
    };
    const Set sets[] = {{"libEGL.so.1", kEglEntries, std::size(kEglEntries), &m_eglPath},
                        {"libGLESv2.so.2", kGlesEntries, std::size(kGlesEntries), &m_glesPath}};
    for (const Set& set : sets) {
        void* library = open(applicationFolder, set.library, set.path);
        int resolved = 0;
        // With no library the loop is skipped, so open's single line stands in for one line per
        // entry.
        for (std::size_t i = 0; library && i < set.count; ++i) {
            if (void* address = dlsym(library, set.names[i])) {
                m_entries[set.names[i]] = address;
                ++resolved;
            } else {
                BELog(QStringLiteral("GL entry %1 missing in %2")
                          .arg(QLatin1String(set.names[i]), QString::fromStdString(*set.path)));
            }
        }
        if (library) {
            BELog(QStringLiteral("GL library %1: %2 of %3 entries resolved")
                      .arg(QString::fromStdString(*set.path))
                      .arg(resolved)
                      .arg(set.count));
        }
    }
    return int(m_entries.size());
}

// Null both for a name outside the lists and for one that did not resolve, so callers check before
// casting and calling.
void* BEGLEntries::entry(const std::string& name) const
{
    const auto it = m_entries.find(name);
    return it == m_entries.end() ? nullptr : it->second;
}

} // namespace effect_samples
