#pragma once

#include <QString>

// Every folder of the product is named here; nothing else builds these
// paths by hand.
class AppPaths
{
public:
    // Per-user product folder: the generic data location + "Tavlo".
    static QString UserDataDir();
    // The "logs" folder inside the per-user product folder.
    static QString LogsDir();
    // Runtime folder for local sockets and lock files.
    static QString RuntimeDir();
    // Creates the folder (and parents) when missing; true when it exists.
    static bool EnsureDir(const QString& path);
};
