#pragma once

#include "common/QZExport.h"

#include <QString>
#include <QtGlobal>

// Folder helpers that take 8-bit (local code page) paths, shared with the
// crash capture library.
class QZ_API FolderHelper
{
public:
    struct SYSTEMVERSION
    {
        quint32 dwMajorVersion = 0;
        quint32 dwMinorVersion = 0;
        quint32 dwBuildNumber = 0;
        quint32 dwReserved = 0;
    };

    // With isFile the last path element is a file name and only the folder
    // that holds it is made. False for a null or empty path or when a
    // folder cannot be created.
    static bool MakeDirExist(const char* path, bool isFile);
    static bool MakeDirExist(const QString& path, bool isFile);
    // Makes the folder with its parents.
    static bool MakeDir(const QString& folder);
    // Copies the tree; existing files are replaced only with overwrite.
    static bool CopyDir(const QString& source, const QString& target, bool overwrite);
    // The running kernel's version (major, minor, patch); the fourth field
    // is 0. False, record untouched, when it cannot be read.
    static bool GetSystemVersion(SYSTEMVERSION* version);
    // Every supported system is newer than the old minimum.
    static bool _IsWindows7OrGreater();
};
