#pragma once

// The setup programs' toolbox: registry values (platform/registry), files
// and folder trees, ini files, resources (Qt resources), version answers,
// threads and the start of a program as the desktop user. Failures are
// results (false, a negative code, an empty output); the few that are
// logged go to the run log. Paths live in buffers of 260 characters where
// the callers expect it (kMaxPath).
//
// Windows-only answers are fixed: the newest-Windows branch of a version
// test, no UAC, a 64-bit system.
//
// Threads: every function works on its arguments only and may be called
// from any thread.

#include "registry/Registry.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

namespace setup {

constexpr int kMaxPath = 260;

using HKEY = registry::Root;
constexpr HKEY HKEY_CURRENT_USER = registry::Root::CurrentUser;
constexpr HKEY HKEY_LOCAL_MACHINE = registry::Root::LocalMachine;
constexpr HKEY HKEY_CLASSES_ROOT = registry::Root::ClassesRoot;

// ---- registry
uint32_t CrtRegGetDword(HKEY root, const QString& subkey, const QString& value, uint32_t defaultValue);
bool CrtRegSetDword(HKEY root, const QString& subkey, const QString& value, uint32_t data);
// False for a size of 0, a missing value, a value that is not a string or
// one that does not fit sizeBytes (UTF-16 with its terminating zero); out
// stays empty then.
bool CrtRegGetString(HKEY root, const QString& subkey, const QString& value, QString& out,
                     int sizeBytes = kMaxPath * 2);
bool CrtRegSetString(HKEY root, const QString& subkey, const QString& value, const QString& text);
bool CrtRegDeleteKey(HKEY root, const QString& subkey);
bool CrtRegDeleteValue(HKEY root, const QString& subkey, const QString& value);
bool CrtRegKeyExists(HKEY root, const QString& subkey);
bool CrtRegGetBool(HKEY root, const QString& subkey, const QString& value, bool defaultValue);
bool CrtRegSetBool(HKEY root, const QString& subkey, const QString& value, bool data);

// ---- system answers
bool CrtIsWow64();
bool IsSystemUACEnable();
// An interface other than loopback is up.
bool CrtIsNetworkConnected();
// This machine's version words from /etc/os-release (VERSION_ID "12" gives
// 12.0); product type 1.
void CrtGetOsVersion(uint32_t* major, uint32_t* minor, uint32_t* build, uint32_t* productType);
// The newest-Windows branch: 1000.
int CrtGetOsVersionCode();
bool CrtIsWinXP();

// ---- files and folders
enum class ParentFolder
{
    Keep = 1,
    Make
};
// Whom a folder or file the setup makes is for. The user's own data takes
// what the umask leaves of 0755 (0644 for a file); the install's folders,
// and what a machine-wide install writes for every user, are 0755 (0644)
// whatever the umask (a root with umask 077 would make a machine-wide
// install no other user can run). A folder that is there already keeps its
// mode: it may be the user's own.
enum class Readers
{
    AsTheUmaskSays = 1,
    EveryUser,
};
// open(2) with the given flags and mode 0644; -1 on failure.
int CrtCreateFile(const QString& path, int openFlags, ParentFolder parent);
bool CrtCreateDirectory(const QString& path, bool recursive, Readers readers = Readers::AsTheUmaskSays);
// 0 or the errno value; 22 (invalid argument) for an empty path.
int CrtCreateDirectoryTree(const QString& path, Readers readers = Readers::AsTheUmaskSays);
// One folder: 0 when made (with exactly mode 0755 for every user), EEXIST
// when something is there already (left as it is), else the errno value.
int CrtMakeFolder(const QString& path, Readers readers);
// A file just written for readers: 0644 for every user, else left as it is.
bool CrtFileFor(const QString& path, Readers readers);
void CrtCreateParentDirectory(const QString& path);
// A missing file counts as deleted. readOnlyCleared tells whether the file
// lacked the owner's write bit and got it back first.
bool CrtDeleteFile(const QString& path, bool* readOnlyCleared = nullptr);
// Mode 0 removes the tree, 1 deletes the files and keeps the folders, 2
// removes the folders and keeps the files (so only file-less folders go).
// Symbolic links are removed as links, never followed.
bool CrtRecurseRemoveDirectory(const QString& path, int mode);
bool CrtGetFileSize(const QString& path, int64_t* size);
bool CrtCopyFile(const QString& from, const QString& to, bool failIfExists);
bool CrtMoveFile(const QString& from, const QString& to);
bool CrtIsFileWritable(const QString& path);
// The program's folder, with more appended as a path part when not empty.
QString CrtGetModuleFolderPath(const QString& more);

// ---- ini files
// True only when a text of at least one character was read; it is cut to
// size - 1 characters.
bool CrtProfileReadString(const QString& section, const QString& key, QString& out, int size,
                          const QString& file);
// False (logged with the parent folder's state) when the file's folder is
// missing or the file cannot be written.
bool CrtProfileWriteString(const QString& section, const QString& key, const QString& text,
                           const QString& file);
int CrtProfileGetInt(const QString& section, const QString& key, int defaultValue, const QString& file);
bool CrtProfileWriteInt(const QString& section, const QString& key, int value, const QString& file);
bool CrtProfileGetBool(const QString& section, const QString& key, bool defaultValue, const QString& file);
bool CrtProfileWriteBool(const QString& section, const QString& key, bool value, const QString& file);
bool CrtProfileDeleteKey(const QString& section, const QString& key, const QString& file);
bool CrtProfileDeleteSection(const QString& section, const QString& file);

// ---- resources (Qt resource paths, ":/setup/...")
// Empty when missing.
QByteArray CrtLoadResource(const QString& resourcePath);
// The flags are set by the caller and cleared here to tell which step
// failed: the resource or the file.
bool CrtExtractResourceToFile(const QString& path, const QString& resourcePath, bool* resourceFlag,
                              bool* fileFlag);

// ---- digests
QString CrtMd5BufferHex(const QByteArray& data);
// Empty when the file cannot be read.
QString CrtMd5FileHex(const QString& path);
// -1 when the file does not exist, 0 for a short expected text or another
// digest, 1 when they match (letter case ignored).
int CrtCheckFileMd5Hex(const QString& path, const QString& hex);
uint32_t CrtCrc32(const QByteArray& data);

// ---- threads and programs
// A started thread running function(); joinable by its owner.
std::unique_ptr<std::thread> CrtCreateThread(std::function<int()> function);

enum class DesktopStart
{
    Started = 1,
    Refused,
    Failed
};
// Not root: a detached start. Root with SUDO_UID or PKEXEC_UID: the child
// drops to that user (groups, uid, HOME) before exec. Root without either
// (root at the desktop itself, a service): Refused, nothing runs as root,
// and the log says so. Refused too when the desktop user has no account;
// Failed when the drop, the folder or the exec failed (reported back over a
// pipe closed on exec, so Started means the program runs). Arguments are
// split at blanks.
DesktopStart RunAsDesktopUser(const QString& program, const QString& arguments, const QString& folder);
// The same start as the account uid (root may start a program as any
// account; others only as themselves), detached. environment replaces the
// child's whole environment when given, else this one's is passed on with
// the account's HOME.
DesktopStart RunAsUser(unsigned uid, const QString& program, const QStringList& arguments,
                       const QString& folder, const QStringList* environment);

// Access rights: full access for an account over an install tree would let
// every user replace the programs, so grants are logged and skipped; the
// delete mode removes the tree (links not followed).
class CAccessRight
{
public:
    virtual ~CAccessRight() = default;
    void SetPathFileAccessRightLow(const QString& path, const QString& account, bool deleteMode);
    bool AddAccessRight(const QString& path, const QString& account, uint32_t accessMask);
};

} // namespace setup
