#pragma once

#include "com/Result.h"
#include "decorations/QZDecorateExport.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <memory>

// The decoration packages a room shows on its members' videos: the list
// query of the back-end's catalogue and the package folder on disk, where
// each package zip is unpacked into a folder of its base name. This is the
// narrow part of the decoration library the room's decoration model calls;
// drawing the decorations belongs to the local video input.
//
// Names that come from the network (zip names, folder names) are plain
// names only (IsPlainName), and nothing is unpacked, loaded or removed
// outside the package folder.
//
// Threads: the manager's operations may be called from any thread (one lock
// inside). The list reply is announced through CallbackDelegate under
// "IDecorationManagerCallback::OnResponseList" (bool ok, QByteArray body) on
// a thread of the HTTP client's pool; receivers re-post it themselves.

// One unpacked package.
class QZDECORATE_API IDecoration
{
public:
    virtual ~IDecoration() = default;
    // The package's name: its folder's name, the zip's base name.
    virtual QString GetName() const = 0;
    virtual QString GetFolder() const = 0;
};

class QZDECORATE_API IDecorationManager
{
public:
    enum RemoveMode : int
    {
        // Unload the package, delete its folder and the zip beside it.
        RemoveFolderAndZip = 1,
    };

    virtual ~IDecorationManager() = default;
    // Adds the decoration to the set under its name (a loaded one of that
    // name is replaced when replace is true); false for none.
    virtual bool AddDecoration(std::shared_ptr<IDecoration>& decoration, bool replace) = 0;
    // E_FAIL for a null path or an out already set, E_INVALIDARG when
    // reserved is not 0, the zip does not exist or its base name is no plain
    // name, E_ABORT when the zip does not lie in the package folder; else
    // the folder of the zip's base name is replaced by the zip's content
    // (E_FAIL, folder removed, when unpacking fails) and out is the package.
    virtual com::HRESULT LoadDecorationPackage(const wchar_t* zipPath, int reserved,
                                               std::shared_ptr<IDecoration>& out) = 0;
    // Mode 1: unloads the package of that folder, deletes the folder and
    // the zip beside it ("<folder>.zip"). Only a folder directly in the
    // package folder with a plain name; false otherwise.
    virtual bool RemoveDecorationFolder(const wchar_t* folder, int mode) = 0;
    // Sets the package folder (made when missing) and loads the packages it
    // holds; false for a null or empty path or a folder that cannot be made.
    virtual bool SetCacheFolder(const wchar_t* folder) = 0;
    // The number of loaded packages and whether one of that name is loaded.
    virtual int DecorationCount() const = 0;
    virtual bool HasDecoration(const QString& name) const = 0;
};

// The manager's second face: the catalogue's list query.
class QZDECORATE_API IDecorationHelper
{
public:
    static constexpr int kListTimeoutMs = 10000;

    virtual ~IDecorationHelper() = default;
    // HTTP GET of the list; the reply is announced as OnResponseList (true
    // and the body, or false and an empty body when the request failed or
    // the address is no http(s) address).
    virtual void QueryDecorationList(const wchar_t* url) = 0;
};

// What the manager announces, each under "IDecorationManagerCallback::"
// followed by the operation's name.
class QZDECORATE_API IDecorationManagerCallback
{
public:
    virtual ~IDecorationManagerCallback() = default;
    virtual void OnDownloadStart(quint64 id) = 0;
    virtual void OnDownloadComplete(bool ok, quint64 id) = 0;
    virtual void OnCacheComplete(bool ok, quint64 id) = 0;
    virtual void OnResponseList(bool ok, QByteArray body) = 0;
};

class QZDECORATE_API DecorationObjManager
{
public:
    // The process-wide manager, made on first use; it also implements
    // IDecorationHelper.
    static IDecorationManager& InstanceDecorationManager();
};

namespace decorations {

constexpr const char* kOnResponseList = "IDecorationManagerCallback::OnResponseList";

// Letters, digits, ".", "_" and "-" only, not empty and without "..".
QZDECORATE_API bool IsPlainName(const QString& name);
// A folder laid out as a package: it holds "data.json" or a "content"
// folder, or its zip ("<folder>.zip") lies beside it.
QZDECORATE_API bool IsPackageFolder(const QString& folder);
// Unpacks the zip into folder (made when missing). Refuses, leaving
// nothing behind that it wrote, a zip that does not open, an entry whose
// path is absolute, holds ".." or would otherwise land outside folder, and
// a zip whose content exceeds kMaxUnpackedBytes; *error says which.
constexpr qint64 kMaxUnpackedBytes = 64ll * 1024 * 1024;
QZDECORATE_API bool UnzipPackage(const QString& zipPath, const QString& folder, QString* error);

} // namespace decorations
