#pragma once

// The GL entry loader: opens "libEGL.so.1" and "libGLESv2.so.2" from the
// application folder, else the system's, and resolves the EGL and OpenGL ES
// 2 entries the kit's GPU road uses, each by name. Every library and entry
// is logged; a missing one leaves its entries null (the CPU kit needs none).
// The libraries stay open for the process.

#include <map>
#include <string>

namespace effect_samples {

class BEGLEntries
{
public:
    static BEGLEntries& instance();
    // Opens and resolves once; later calls do nothing. Returns the number of
    // entries resolved.
    int load(const std::string& applicationFolder);
    void* entry(const std::string& name) const;
    // Where each library came from; empty when it did not load.
    std::string eglPath() const { return m_eglPath; }
    std::string glesPath() const { return m_glesPath; }

private:
    bool m_loaded = false;
    std::string m_eglPath;
    std::string m_glesPath;
    std::map<std::string, void*> m_entries;
};

} // namespace effect_samples
