#pragma once

// One installation of the whole system, windowed or silent. The windowed
// install unpacks the payload into a staging folder beside the install
// folder, merges the staged tree into the install folder (a file replaces
// the old one of its name by a rename) and only then removes what the old
// manifest named and the new install did not write again; when the merge
// cannot go in, the old install is left as it was. The silent
// install (the updater's and the roll-back's) unpacks over the existing
// install and keeps the user's data. Both end the install's running
// programs and stop the relay only once the new files are unpacked and
// known to fit, start them again when the files still did not all go in,
// set up the relay service, write the layout and send the install
// statistics.
//
// Threads: BeginInstall runs on the window's worker thread and calls the
// notify receiver there; the silent paths run on the caller's thread.

#include "common/InstallLayout.h"
#include "common/ManifestRemoval.h"
#include "common/ProcessCleanup.h"

#include <QString>
#include <cstdint>
#include <functional>

namespace setup {

constexpr char kUpdaterSocketName[] = "OrvaneQZUpdate_MainWindow";
constexpr char kUpdaterMessage[] = "{1981EFC8-8DF8-4aff-8513-22848144B1B4}";
constexpr uint64_t kDiskMinimumBytes = 2147483648ULL;
constexpr uint64_t kSilentMinimumMiB = 50;

class IInstallNotify
{
public:
    virtual ~IInstallNotify() = default;
    virtual void OnInstallStart() = 0;
    // 1: the payload was not written or the package does not verify; 2: not
    // unpacked; 3: not enough room.
    virtual void OnInstallError(int code) = 0;
    // (true, 0) installed; (false, 1) running programs not ended; (false, 2)
    // the unpacked files could not be moved into place.
    virtual void OnInstallFinish(bool success, int code) = 0;
    virtual void OnInstallStatus(const QString& status) = 0;
    virtual void OnInstallProgress(int percent) = 0;
};

// Free bytes for this user on the file system holding path (or its nearest
// existing parent); false when it cannot be asked.
bool FreeBytesOf(const QString& path, uint64_t* freeBytes);

// The updater's socket in the runtime folder.
QString UpdaterSocketPath();

// The exit code of a silent install whose package does not verify.
constexpr int kPackageNotVerified = 127;

// Whether the setup program at path is the one its maker signed: its
// SHA-256 as <path>.sha256 names it and the detached Ed25519 signature
// <path>.sig over that digest, checked with the package key (the key the
// updates are checked with). *why says what failed.
bool PackageSignatureVerified(const QString& path, QString* why);

class CQZInstallSteps
{
public:
    // selfPath: the program that carries the payload.
    explicit CQZInstallSteps(QString selfPath);

    void SetNotify(IInstallNotify* notify);
    // The folder the user chose; the install folder is <folder>/tavlo/
    // unless the folder already is one named "tavlo".
    void SetInstallPath(const QString& folder);
    // The install folder ending with "/": as set, else the registered one
    // (only a folder holding a manifest), else the default.
    QString GetInstallPath();
    void SetChosenLanguage(const QString& code) { m_language = code; }

    void BeginInstall();
    // The exit code: 0 installed, else the failing step's code.
    int BeginSilentInstall(bool quiet);
    int PrepareSilentInstall(bool quiet);
    // Nothing is unpacked, ended, removed or written for a package that is
    // not ours, nor for a program whose payload trailer does not read.
    bool CheckPackage(QString* why);
    // After CheckPackage refused: the program carries no payload, or its
    // trailer is broken (code 121, never taken as verified).
    bool NoPayload() const { return m_noPayload; }
    // Tells a waiting QZUpdate the outcome.
    void SendUpdaterMessage(bool ok);

    // 0 enough room, 1 the temporary folder's file system, 2 the install
    // folder's has less than 2 GiB.
    int DiskCheck2G(const QString& path);

    // Tests: the free-space question and the clean-up's waits.
    std::function<bool(const QString&, uint64_t*)> freeSpace = FreeBytesOf;
    // The mounts table a silent install short of room looks through.
    QString mountsFile = QStringLiteral("/proc/mounts");
    CleanupTimes cleanupTimes;

private:
    void Progress(int step);
    int ExtractPayload(QString* staged);
    bool CanMergeIntoInstallPath() const;
    // Why installPath cannot take an install, for the user to read: less
    // than 50 MiB free, or the nearest folder that is there (a link on the
    // way followed: InstallFolderIsSafe judged where it leads) is not a
    // folder or not one this user may write. Empty when it can.
    QString WhyNotTaken(const QString& installPath) const;
    bool MoveFileToInstallPath(const QString& staged);
    void ClearUserData();
    void DeleteProgramDateHtml();
    InstallTargets Targets();

    QString m_self;
    IInstallNotify* m_notify = nullptr;
    QString m_installPath;
    QString m_language;
    QString m_work;
    int m_verified = -1; // -1 not checked yet
    QString m_notVerifiedWhy;
    bool m_noPayload = false;
    // What the payload holds, relative to its top.
    QStringList m_unpackedFiles;
    QStringList m_unpackedFolders;
};

} // namespace setup
