#pragma once

#include "common/QZExport.h"

#include <QString>

// Every folder and settings file of the product is named here; nothing else
// builds these paths by hand.
class QZ_API AppPaths
{
public:
    // Environment override of the machine-wide product folder.
    static constexpr const char* kCommonDataEnv = "TAVLO_COMMON_DATA_DIR";
    // The machine-wide product folder when the installer made it writable.
    static constexpr const char* kSystemCommonDataDir = "/var/lib/tavlo";

    // The user's application-data folder: the generic data location.
    static QString AppDataDir();
    // Per-user product folder: the generic data location + "Tavlo".
    static QString UserDataDir();
    // The "logs" folder inside the per-user product folder.
    static QString LogsDir();
    // Runtime folder for local sockets and lock files: "tavlo" in the
    // session's runtime folder, or without a usable one in an owner-only
    // folder of this user (temporary folder, else the product folder).
    static QString RuntimeDir();
    // The path of the local socket called name that belongs to folder:
    // folder/name when that fits a socket address; otherwise, for a deep
    // home or profile, a short stand-in in an owner-only folder of this user
    // in the temporary folder, named by a hash of the two, so each profile
    // keeps a socket of its own. Every local socket's path is made here.
    static QString SocketPath(const QString& folder, const QString& name);
    // SocketPath in RuntimeDir.
    static QString RuntimeSocket(const QString& name);
    // Creates the folder (and parents) when missing; true when it exists.
    static bool EnsureDir(const QString& path);
    // A file in the user's data folder (a settings file) and the folders on
    // its way there are the user's alone: those that are there are closed,
    // folders to 0700, the file to 0600. Called before a write (its folder
    // made first: what the write makes inside is then out of others' reach)
    // and after it (a file the write made has the umask's mode). Elsewhere
    // nothing changes: the machine's common config is read by every user.
    static void KeepToUser(const QString& file);

    // Machine-wide product folder: $TAVLO_COMMON_DATA_DIR when set, else
    // /var/lib/tavlo when it is a writable folder, else the "common" folder
    // inside the per-user product folder.
    static QString CommonDataDir();
    // The "config" folder inside the per-user product folder.
    static QString ConfigDir();
    // Folder of the running program, fetched once and kept.
    static QString ProgramDir();
    // The older product's settings folder and the courseware player's folder,
    // both in the application-data folder.
    static QString OldProductDir();
    static QString PlayerDir();

    // Settings files.
    static QString TestModeIniPath();   // per-user folder: TestMode.ini (read only)
    static QString UserIniPath();       // per-user folder: config.ini
    static QString SettingsIniPath();   // config folder: config.ini
    static QString B2SIniPath();        // config folder: b2s.ini
    static QString H5IniPath();         // config folder: h5.ini
    static QString CommonIniPath();     // machine-wide folder: config.ini
    static QString PackConfigIniPath(); // beside the program: packconfig.ini
    static QString OldProductIniPath(); // older product's folder: config.ini

    // The config.ini an install wrote, for reading only (launcher,
    // uninstaller): under the environment's folder, else the system one when
    // it can be read (a root install), else the per-user one.
    static QString InstalledCommonIniPath();
};
