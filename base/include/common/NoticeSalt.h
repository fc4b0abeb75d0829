#pragma once

#include "common/QZExport.h"

#include <QString>

// The salt the notice program signs its toast actions with: a secret of
// each install, 16 letters and digits, one line in an owner-only file of the
// per-user "config" folder (which the uninstaller clears). The installer
// makes it; a program that finds none (a build tree's demo or tests) makes
// it at its first use. The back-end learns it from the install, never from a
// built-in value. Qt Core and POSIX only: the setup programs compile it in.
// ReadOrMake keeps the render segments' session secret the same way.
//
// Threads: any thread; several processes may make it at once (the first
// file in place wins, the others read it).
class QZ_API NoticeSalt
{
public:
    // <per-user config folder>/notice_sign.salt
    static QString Path();
    // A new salt from the system's random source.
    static QString Make();
    // Whether text is a salt: 16 ASCII letters and digits.
    static bool IsSalt(const QString& text);
    // The salt in the file, when it is this user's owner-only regular file
    // holding one; else empty, the reason in *error.
    static QString Read(const QString& path, QString* error = nullptr);
    // The salt in the file; when there is no usable one there, a new one is
    // put in place first (0600, its folder made owner-only when missing).
    // Empty (reason in *error) when it could be neither read nor written.
    // A secret of the session (in its runtime folder, gone at the next
    // start) is not synced: its maker may be an interface thread.
    enum class Keep
    {
        AcrossRestarts,
        ForTheSession,
    };
    static QString ReadOrMake(const QString& path, QString* error = nullptr,
                              Keep keep = Keep::AcrossRestarts);
};
