#pragma once

#include "com/Result.h"
#include "decorations/IDecoration.h"
#include "decorations/QZDecorateExport.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <cstdint>
#include <memory>

// The catalogue of video decorations: every package of the cache folder
// (an archive "<stem>.zip" beside its package folder "<stem>") as a record
// keyed by its id, and the list query of the back-end's catalogue.
//
// Threads: every operation may be called from any thread. The list reply
// and its "OnResponseList" observers run on the manager's own thread
// "DecorationNetThread" (started by the first Init), whichever thread
// called Init; receivers re-post to their own thread.
class QZDECORATE_API IDecorationManager
{
public:
    static constexpr int kRemoveFolderAndArchive = 1;

    virtual ~IDecorationManager() = default;
    // The cache folder (made when missing), optionally followed by "?" and
    // the archives' extension (".zip" otherwise); loads the packages it
    // holds. True when it held at least one archive; false for a null text,
    // a folder that cannot be made (nothing scanned) or one without archives.
    virtual bool Init(const char16_t* folder) = 0;
    // Drops the records and the list downloader (a reply still under way is
    // not announced; one being announced as it is called goes on, unwaited
    // for); folder and extension stay. Always true.
    virtual bool Uninit() = 0;
    // Unpacks the archive into cache folder + its stem and reads the
    // package there; the record is not registered (AddDecoration does).
    // E_FAIL for a null path, a filled out or a package that does not load,
    // E_INVALIDARG for flags or no file, E_ABORT for an archive outside the
    // cache folder whose name is also in it.
    virtual com::HRESULT LoadPackage(const char16_t* archive, std::uint32_t flags,
                                     std::shared_ptr<IDecoration>& out) = 0;
    // True when the id was new; a known id keeps its record unless replace
    // (false both ways).
    virtual bool AddDecoration(std::shared_ptr<IDecoration> decoration, bool replace) = 0;
    virtual std::uint32_t GetDecorationCount() = 0;
    // Positions follow ascending ids.
    virtual bool GetDecorationByIndex(std::uint32_t position, std::shared_ptr<IDecoration>& out) = 0;
    virtual bool GetDecorationById(std::uint64_t id, std::shared_ptr<IDecoration>& out) = 0;
    // Mode 1: unregisters the package of that folder and deletes the folder
    // and its archive. Only a folder directly inside the cache folder.
    virtual bool RemoveDecoration(const char16_t* folder, std::int32_t mode) = 0;
};

// The manager's second face, reached by dynamic_cast.
class QZDECORATE_API IDecorationHelper
{
public:
    virtual ~IDecorationHelper() = default;
    // Sends the list request (HTTP GET, 10 s); false without URL or before
    // Init. The outcome is announced as "OnResponseList".
    virtual bool QueryDecorationList(const char16_t* url) = 0;
    virtual bool Reserved(const QByteArray& data, std::uint32_t value) = 0;
    // As QueryDecorationList, only when no list request was sent since the
    // start or the last Uninit.
    virtual bool ConfirmDownloadDecorate(const char16_t* url) = 0;
};

// What the manager announces through CallbackDelegate, each under
// "IDecorationManagerCallback::" and the event's name, with these argument
// types. Observers implement the ones they need.
class QZDECORATE_API IDecorationManagerCallback
{
public:
    virtual ~IDecorationManagerCallback() = default;
    // Before each list request, with 0 for it.
    virtual void OnDownloadStart(quint64 id) = 0;
    // Declared for clients; the manager does not announce them.
    virtual void OnDownloadComplete(bool ok, quint64 id) = 0;
    virtual void OnCacheComplete(bool ok, quint64 id) = 0;
    // The list reply, unexamined; false and empty when the transport failed.
    virtual void OnResponseList(bool ok, QByteArray body) = 0;
};

class IDecorateRuntime;
class IFaceBeautify;

class QZDECORATE_API DecorationObjManager
{
public:
    // The process-wide manager, made on first use.
    static IDecorationManager& InstanceDecorationManager();
    // The one runtime object (DecorateRuntime.h), made on the calling thread
    // when there is none; null when it cannot be made.
    static IDecorateRuntime* s_NewDecorateRuntime();
    // Deletes the runtime object there is, whatever the argument.
    static void s_DelDecorateRuntime(IDecorateRuntime* runtime);
    // The stand-alone beautify object with an overlay of its own.
    static IFaceBeautify* s_NewFaceBeautify();
    static void s_DelFaceBeautify(IFaceBeautify* beautify);
};

namespace decorations {

constexpr const char* kOnDownloadStart = "IDecorationManagerCallback::OnDownloadStart";
constexpr const char* kOnDownloadComplete = "IDecorationManagerCallback::OnDownloadComplete";
constexpr const char* kOnCacheComplete = "IDecorationManagerCallback::OnCacheComplete";
constexpr const char* kOnResponseList = "IDecorationManagerCallback::OnResponseList";

// Letters, digits, ".", "_" and "-" only, not empty and without "..": what
// a name from the network must be before it names a file.
QZDECORATE_API bool IsPlainName(const QString& name);
// A folder laid out as a package: it holds "data.json" or a "content"
// folder, or its archive ("<folder>.zip") lies beside it.
QZDECORATE_API bool IsPackageFolder(const QString& folder);

} // namespace decorations
