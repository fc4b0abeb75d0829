/*
 * Keeps a registry of emoji records by id in step with a cache folder of archives, unpacked
 * packages and one index file. Initialize loads the index, unpacks or requests what is missing and
 * deletes leftovers; it needs an owner set first. UpdateEmojiList adds or upgrades the records of
 * a parsed reply and saves the index. A finished download comes back through OnRequestComplete,
 * which unpacks it and tells the host over the callback registry. The host's operations on
 * registry and downloader are refused off the creating thread, so no lock guards them.
 */
#include "QZEmojiManager.h"

#include "EmojiObject.h"
#include "base/ObjectCollection.h"
#include "bus/CallbackDelegate.h"
#include "log/LogManager.h"
#include "packages/JsonDocUtil.h"
#include "packages/PackageFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// List requests are numbered from here up; lower task ids are emoji ids.
std::uint32_t g_requestCounter = CQZEmojiManager::kListIdBase;

const QString kIndexName = QStringLiteral("emoji.all");

// "a/b/12_V3_X1.emj" gives "12_V3_X1.emj", the form in which the folder scan lists names. Null
// gives an empty name, which matches no entry.
QString FileNameOf(const char16_t* path)
{
    return path != nullptr ? QFileInfo(QString::fromUtf16(path)).fileName() : QString();
}

// Takes the first entry equal to name in any case out of the list; the
// entry's own spelling in *found.
bool RemoveFirst(QStringList& list, const QString& name, QString* found = nullptr)
{
    for (int i = 0; i < list.size(); ++i) {
        if (list[i].compare(name, Qt::CaseInsensitive) == 0) {
            if (found != nullptr) {
                *found = list[i];
            }
            list.removeAt(i);
            return true;
        }
    }
    return false;
}

} // namespace

CQZEmojiManager::CQZEmojiManager() : m_creator(std::this_thread::get_id()) {}

CQZEmojiManager::~CQZEmojiManager()
{
    ReleaseDownloader();
}

std::uint32_t CQZEmojiManager::LastListRequestId() const
{
    return g_requestCounter;
}

bool CQZEmojiManager::SetOwner(com::IUnknown* owner)
{
    if (owner == nullptr) {
        return false;
    }
    m_owner = owner;
    return true;
}

bool CQZEmojiManager::CreateDownloader()
{
    // A second Initialize starts with a fresh downloader; replies still on their way to the former
    // one are no longer heard.
    ReleaseDownloader();
    if (!m_owner) {
        return false;
    }
    // Deleted through the event loop: a reply for it may be queued already.
    m_downloader.reset(new CEmojiDownloader, [](CEmojiDownloader* d) { d->deleteLater(); });
    m_downloader->SetCallback(this);
    return m_downloader->Init();
}

void CQZEmojiManager::ReleaseDownloader()
{
    // The callback is cleared first, because the object lives on until the event loop deletes it,
    // and a reply in between must not reach the manager.
    if (m_downloader) {
        m_downloader->SetCallback(nullptr);
        m_downloader->Uninit();
        m_downloader.reset();
    }
}

// Decides what DeleteOwn may remove, so a host's cache folder can hold foreign files. With
// extension ".emj", "12_V3_X1.emj" and the folder name "12_V3_X1" pass, while "photo.emj" and
// "12_V3_X3" do not. The index, its backup and names ending in .tmp pass as well.
bool CQZEmojiManager::IsOwnName(const QString& name) const
{
    static const QRegularExpression kPackage(QStringLiteral("^[0-9]+_V[0-9]+_X[12]$"));
    if (name == kIndexName || name == kIndexName + QLatin1String(".bk") ||
        name.endsWith(QLatin1String(".tmp"), Qt::CaseInsensitive)) {
        return true;
    }
    QString stem = name;
    if (!m_extension.isEmpty() && stem.endsWith(m_extension, Qt::CaseInsensitive)) {
        stem.chop(m_extension.size());
    }
    return kPackage.match(stem).hasMatch();
}

void CQZEmojiManager::DeleteOwn(const QStringList& names, bool folders)
{
    for (const QString& name : names) {
        if (!IsOwnName(name)) {
            QZ_LOG_FN(QStringLiteral("CQZEmojiManager::Initialize"), LogLevel::Info,
                      QStringLiteral("kept %1: not a file of the emoji cache").arg(name));
            continue;
        }
        // Plain joining works because Initialize ends m_folder with a slash.
        const QString path = m_folder + name;
        // A link is removed as a link, so the folder it points to keeps its content.
        if (folders && !QFileInfo(path).isSymLink()) {
            packages::DeleteDirectoryTree(path);
        } else {
            QFile::remove(path);
        }
    }
}

// True means the cache is set up, not that the packages are ready: downloads started here finish
// later and report through the callbacks. Each failure before the scan leaves the folder's files
// alone.
bool CQZEmojiManager::Initialize(const char16_t* folder, const char16_t* extension)
{
    if (!OnCreator() || folder == nullptr || !m_owner) {
        return false;
    }
    if (!CreateDownloader()) {
        return false;
    }
    // The extension includes its dot, since ScanCacheFolder compares it with the name from the
    // last dot on.
    m_extension = extension != nullptr ? QString::fromUtf16(extension) : QStringLiteral(".emj");
    m_folder = QString::fromUtf16(folder).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!m_folder.endsWith(QLatin1Char('/'))) {
        m_folder += QLatin1Char('/');
    }
    if (!packages::EnsureDirectory(m_folder, false)) {
        return false;
    }
    // When disabled, the folder exists and the downloader is made, but no index is read and
    // nothing in the folder is touched.
    if (m_enabled == 0) {
        QZ_LOG(LogLevel::Info, QStringLiteral("Disable Emoji by STRUNA"));
        return true;
    }
    QZ_LOG(LogLevel::Info, QStringLiteral("Enable Emoji by STRUNA"));
    QStringList archives;
    QStringList folders;
    QStringList others;
    // The lists are a snapshot from before any unpacking. The loop strikes out what the index
    // accounts for, so whatever is left at the end is surplus, and folders made meanwhile are not
    // in it.
    ScanCacheFolder(m_folder, m_extension, archives, folders, others);
    // The index counts among the other files and has a name of the cache's own, so it would be
    // deleted below if it stayed in the list.
    RemoveFirst(others, kIndexName);
    std::vector<com::ComPtr<IEmoji>> index;
    if (QFileInfo::exists(m_folder + kIndexName)) {
        // An index that cannot be read gives no records, and the packages in the folder then count
        // as leftovers.
        LoadIndex(m_folder + kIndexName, index);
    }
    // Archive and folder present: both stay. Archive alone: it is unpacked. No archive: it is
    // requested again, and a folder left from before is deleted below. Only variant 1 is claimed,
    // so for id 12 in version 3 the file "12_V3_X1.emj" stays, while "12_V2_X1.emj" and
    // "12_V3_X2.emj" go.
    for (const com::ComPtr<IEmoji>& record : index) {
        m_registry[record->GetId()] = record;
        QString archive;
        if (RemoveFirst(archives, FileNameOf(record->GetPackagePath(1)), &archive)) {
            if (record->IsUnpacked(1)) {
                RemoveFirst(folders, FileNameOf(record->GetFolder(1)));
            } else {
                // The archive as the folder spells it: names differ in case only.
                UnpackPackage(m_folder + archive, QString::fromUtf16(record->GetFolder(1)));
            }
        } else {
            StartDownload(record.Get());
        }
    }
    DeleteOwn(archives, false);
    DeleteOwn(others, false);
    DeleteOwn(folders, true);
    return true;
}

// The downloader goes first, so no reply arrives during the shutdown. The index is saved while the
// registry is still full, since SaveIndex removes the file when there are no records.
bool CQZEmojiManager::Uninitialize()
{
    if (!OnCreator()) {
        return false;
    }
    ReleaseDownloader();
    if (!m_folder.isEmpty()) {
        SaveIndex(m_folder + kIndexName);
    }
    m_registry.clear();
    if (!m_folder.isEmpty() && IsCacheOverLimit()) {
        QZ_LOG(LogLevel::Info,
               QStringLiteral("Clear Emoji CacheFolder by STRUNA MaxSize = %1MB").arg(m_cacheLimitMiB));
        QStringList archives;
        QStringList folders;
        QStringList others;
        ScanCacheFolder(m_folder, m_extension, archives, folders, others);
        // The index is among the other files and goes too, so the next start finds an empty cache
        // and not a list of packages that are gone.
        DeleteOwn(archives + others, false);
        DeleteOwn(folders, true);
    }
    return true;
}

// Adds up the sizes of regular files at every depth. Links are neither followed nor counted, and a
// folder that cannot be opened gives 0.
quint64 CQZEmojiManager::GetFolderSize(const QString& folder)
{
    quint64 total = 0;
    std::error_code error;
    fs::recursive_directory_iterator it(folder.toStdString(), fs::directory_options::skip_permission_denied,
                                        error);
    for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
        const fs::file_status status = it->symlink_status(error);
        if (!error && fs::is_regular_file(status)) {
            const std::uintmax_t size = it->file_size(error);
            if (!error) {
                total += size;
            }
        }
        // A file that could not be examined counts as nothing and the walk goes on. An error in
        // moving to the next entry ends the walk with the sum so far.
        error.clear();
    }
    return total;
}

bool CQZEmojiManager::IsCacheOverLimit() const
{
    // Widened before the multiplication, because 4096 MiB are already 4294967296 bytes, one more
    // than 32 bits can hold. A cache of exactly the limit is not over it.
    return GetFolderSize(m_folder) > static_cast<quint64>(m_cacheLimitMiB) * 1048576u;
}

// The list is a separate collection of the same records: later additions to the registry do not
// appear in it. The caller gets a reference of its own to release.
bool CQZEmojiManager::GetEmojiList(com::IObjectArray** out)
{
    if (!OnCreator() || out == nullptr) {
        return false;
    }
    com::ComPtr<com::IObjectCollection> list;
    if (com::Failed(avrt::CreateObjectCollection(list.Put()))) {
        return false;
    }
    for (const auto& [id, record] : m_registry) {
        if (record) {
            list->AddObject(record.Get());
        }
    }
    return com::Succeeded(list->QueryInterface(com::IObjectArray::kIid, reinterpret_cast<void**>(out)));
}

// A known id is refused, whatever its version; newer versions go through UpgradeEmoji. The record
// is registered before the download is tried, so false can also mean that it is registered but no
// download began.
bool CQZEmojiManager::AddEmoji(IEmoji* record)
{
    if (!OnCreator() || record == nullptr || m_registry.count(record->GetId()) != 0) {
        return false;
    }
    m_registry[record->GetId()] = record;
    return record->IsUnpacked(1) || StartDownload(record);
}

// The caller receives an additional reference and has to release it; the registry keeps its own.
bool CQZEmojiManager::GetEmoji(std::uint32_t id, IEmoji** out)
{
    if (!OnCreator() || id == 0 || out == nullptr) {
        return false;
    }
    const auto it = m_registry.find(id);
    if (it == m_registry.end() || !it->second) {
        return false;
    }
    return com::Succeeded(it->second->QueryInterface(IEmoji::kIid, reinterpret_cast<void**>(out)));
}

bool CQZEmojiManager::QueryEmojiList(const char16_t* url)
{
    if (!OnCreator() || url == nullptr) {
        return false;
    }
    if (m_enabled == 0) {
        QZ_LOG(LogLevel::Info,
               QStringLiteral("QueryEmojiList Abort [STRUNA Disabled](%1)").arg(QString::fromUtf16(url)));
        return false;
    }
    if (!m_downloader) {
        return false;
    }
    // Counted up before use, so the first list request gets kListIdBase + 1. Being at or above the
    // base is what marks its reply as a list in OnRequestComplete.
    const std::uint32_t id = ++g_requestCounter;
    return m_downloader->QueryList(id, url);
}

// Expects an object with "code" equal to 1 and an array at "res", "data". The records get paths in
// the current cache folder, so Initialize comes before this.
bool CQZEmojiManager::ParseEmojiList(const char* reply, com::IObjectArray** out)
{
    if (!OnCreator() || reply == nullptr || *reply == '\0' || out == nullptr) {
        return false;
    }
    JsonDocUtil::Document doc;
    if (!JsonDocUtil::ParseUtf8(reply, doc) || !doc.IsObject() ||
        JsonDocUtil::GetInt(JsonDocUtil::Member(doc, u"code")) != 1) {
        return false;
    }
    const JsonDocUtil::Value& res = JsonDocUtil::Member(doc, u"res");
    const JsonDocUtil::Value& data = JsonDocUtil::Member(res, u"data");
    if (!res.IsObject() || !data.IsArray()) {
        return false;
    }
    com::ComPtr<com::IObjectCollection> list;
    if (com::Failed(avrt::CreateObjectCollection(list.Put()))) {
        return false;
    }
    const std::u16string folder = m_folder.toStdU16String();
    const std::u16string extension = m_extension.toStdU16String();
    for (const JsonDocUtil::Value& item : data.GetArray()) {
        com::ComPtr<IEmoji> record;
        // An unusable item is left out without failing the others, so the result can be shorter
        // than the reply or even empty.
        if (CreateEmojiFromJson(item, record.Put(), folder.c_str(), extension.c_str())) {
            list->AddObject(record.Get());
        }
    }
    return com::Succeeded(list->QueryInterface(com::IObjectArray::kIid, reinterpret_cast<void**>(out)));
}

// S_OK means at least one record could be read from the list, not that anything changed. A list
// whose count cannot be had is treated as empty and gives S_FALSE.
com::HRESULT CQZEmojiManager::UpdateEmojiList(com::IObjectArray* list)
{
    if (!OnCreator()) {
        return emoji::kWrongThread;
    }
    if (list == nullptr) {
        return com::E_INVALIDARG;
    }
    std::uint32_t count = 0;
    if (com::Failed(list->GetCount(&count))) {
        count = 0;
    }
    int processed = 0;
    for (std::uint32_t k = 0; k < count; ++k) {
        com::ComPtr<IEmoji> record;
        if (com::Failed(list->GetAt(k, IEmoji::kIid, record.PutVoid())) || !record) {
            continue;
        }
        const auto it = m_registry.find(record->GetId());
        bool known = it != m_registry.end() && it->second;
        // An empty entry has to go first, since AddEmoji refuses an id whose key exists, even with
        // no record behind it.
        if (it != m_registry.end() && !it->second) {
            m_registry.erase(it);
        }
        if (known) {
            // The results are not looked at here: false is the ordinary answer for a version that
            // is already registered.
            UpgradeEmoji(record.Get());
        } else {
            AddEmoji(record.Get());
        }
        ++processed;
    }
    if (processed == 0) {
        return com::S_FALSE;
    }
    // Saved while the downloads are still under way. If the process ends before they finish, the
    // next Initialize finds the archives missing and requests them again.
    SaveIndex(m_folder + kIndexName);
    return com::S_OK;
}

bool CQZEmojiManager::DownloadEmoji(IEmoji* record)
{
    if (!OnCreator() || record == nullptr) {
        return false;
    }
    return StartDownload(record);
}

// Only a higher version replaces the registered record: 4 over 3 does, 3 over 3 does not. The
// version is part of the file name, so the old archive does not block the new download; the old
// files stay until a later cleaning.
bool CQZEmojiManager::UpgradeEmoji(IEmoji* record)
{
    if (!OnCreator() || record == nullptr) {
        return false;
    }
    const auto it = m_registry.find(record->GetId());
    if (it == m_registry.end() || !it->second || record->GetVersion() <= it->second->GetVersion()) {
        return false;
    }
    m_registry.erase(it);
    m_registry[record->GetId()] = record;
    return StartDownload(record);
}

std::int32_t CQZEmojiManager::GetReservedValue()
{
    return OnCreator() ? m_reserved : 0;
}

// An archive already in place means there is nothing to fetch, so false is not always a failure.
// The emoji id serves as the task id and therefore has to stay below kListIdBase, or its reply
// would be taken for a list.
bool CQZEmojiManager::StartDownload(IEmoji* record)
{
    if (!m_downloader) {
        return false;
    }
    const char16_t* url = record->GetZipUrl(1);
    const char16_t* path = record->GetPackagePath(1);
    if (path == nullptr || QFileInfo::exists(QString::fromUtf16(path))) {
        return false;
    }
    return m_downloader->DownloadPackage(record->GetId(), url, path);
}

void CQZEmojiManager::OnRequestStart(std::uint64_t taskId)
{
    // List requests pass without a notice; the host hears of them only when they complete.
    if (taskId < kListIdBase) {
        CallbackDelegate::GetInstance()->InvokeMultiDelegateCallBack<quint32>(emoji::kOnDownloadStart,
                                                                              static_cast<quint32>(taskId));
    }
}

// For a package the host is told of the finished download first, whether it succeeded or not. Only
// after a success is the archive unpacked and the second notice sent with the result.
void CQZEmojiManager::OnRequestComplete(bool succeeded, std::uint64_t taskId, QByteArray body)
{
    auto* bus = CallbackDelegate::GetInstance();
    if (taskId >= kListIdBase) {
        bus->InvokeMultiDelegateCallBack<bool, QByteArray>(emoji::kOnResponseList, succeeded,
                                                           succeeded ? body : QByteArray());
        return;
    }
    const auto id = static_cast<quint32>(taskId);
    bus->InvokeMultiDelegateCallBack<quint32>(emoji::kOnDownloadComplete, id);
    if (!succeeded) {
        return;
    }
    com::ComPtr<IEmoji> record;
    // The record is looked up by id at this moment, so its paths are those of the version now
    // registered. GetEmoji also checks the thread, so this has to run on the manager's thread.
    const bool unpacked = id != 0 && GetEmoji(id, record.Put()) &&
                          com::Succeeded(UnpackPackage(QString::fromUtf16(record->GetPackagePath(1)),
                                                       QString::fromUtf16(record->GetFolder(1))));
    bus->InvokeMultiDelegateCallBack<bool, quint32>(emoji::kOnCacheComplete, unpacked, id);
}

// The index stores no paths: they are built anew from the current folder and extension, so a moved
// cache folder still works. Items that cannot be used are skipped, and only an unreadable file or
// a missing "emoji" array fails.
com::HRESULT CQZEmojiManager::LoadIndex(const QString& path, std::vector<com::ComPtr<IEmoji>>& out)
{
    JsonDocUtil::Document doc;
    const std::u16string file = path.toStdU16String();
    if (!JsonDocUtil::ReadFile(file.c_str(), doc) || !doc.IsObject()) {
        return com::E_FAIL;
    }
    const JsonDocUtil::Value& list = JsonDocUtil::Member(doc, u"emoji");
    if (!list.IsArray()) {
        return com::E_FAIL;
    }
    const std::u16string folder = m_folder.toStdU16String();
    const std::u16string extension = m_extension.toStdU16String();
    for (const JsonDocUtil::Value& item : list.GetArray()) {
        com::ComPtr<IEmoji> record;
        if (CreateEmojiFromJson(item, record.Put(), folder.c_str(), extension.c_str())) {
            out.push_back(record);
        }
    }
    return com::S_OK;
}

com::HRESULT CQZEmojiManager::SaveIndex(const QString& path)
{
    const QString backup = path + QLatin1String(".bk");
    const QString working = path + QLatin1String(".tmp");
    bool any = false;
    for (const auto& entry : m_registry) {
        any = any || entry.second;
    }
    // An empty registry is stored as no index at all, and Initialize then starts without records.
    if (!any) {
        QFile::remove(path);
        return com::S_OK;
    }
    JsonDocUtil::Document doc;
    doc.SetObject();
    auto& alloc = doc.GetAllocator();
    JsonDocUtil::Value list(rapidjson::kArrayType);
    const auto text = [&alloc](const char16_t* value) {
        JsonDocUtil::Value out;
        // Passing the allocator makes the document copy the text, so it does not depend on the
        // record's own string.
        out.SetString(value != nullptr ? value : u"", alloc);
        return out;
    };
    for (const auto& [id, record] : m_registry) {
        if (!record) {
            continue;
        }
        JsonDocUtil::Value item(rapidjson::kObjectType);
        item.AddMember(u"id", JsonDocUtil::Value(record->GetId()), alloc);
        item.AddMember(u"ver", JsonDocUtil::Value(record->GetVersion()), alloc);
        item.AddMember(u"zh_name", text(record->GetName(1)), alloc);
        item.AddMember(u"en_name", text(record->GetName(0)), alloc);
        item.AddMember(u"zip_x1_url", text(record->GetZipUrl(1)), alloc);
        item.AddMember(u"zip_x2_url", text(record->GetZipUrl(2)), alloc);
        list.PushBack(item, alloc);
    }
    doc.AddMember(u"emoji", list, alloc);
    // Written whole beside the index, then put in its place: a crash on the
    // way never leaves the folder without one.
    QFile::remove(working);
    const std::u16string workingPath = working.toStdU16String();
    if (!JsonDocUtil::WriteFile(workingPath.c_str(), doc)) {
        QFile::remove(working);
        return com::E_FAIL;
    }
    // QFile::rename does not replace an existing file, so the old backup has to go before the
    // index can take its name, and the index before the new file can take its place. If that last
    // step fails, the backup is renamed back.
    QFile::remove(backup);
    if (QFileInfo::exists(path) && !QFile::rename(path, backup)) {
        QFile::remove(working);
        return com::E_FAIL;
    }
    if (!QFile::rename(working, path)) {
        QFile::rename(backup, path);
        return com::E_FAIL;
    }
    return com::S_OK;
}

// Sorts the folder's top level by name into the three lists, adding to what they hold, and does
// not look into subfolders. Hidden entries are included.
com::HRESULT CQZEmojiManager::ScanCacheFolder(const QString& folder, const QString& extension,
                                              QStringList& packages, QStringList& folders,
                                              QStringList& others)
{
    const QDir dir(folder);
    if (!dir.exists()) {
        return com::E_FAIL;
    }
    for (const QFileInfo& entry :
         dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)) {
        const QString name = entry.fileName();
        // A link to a folder falls through to the file lists, so cleaning removes the link and
        // never walks through it.
        if (entry.isDir() && !entry.isSymLink()) {
            folders << name;
            continue;
        }
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        // Compared from the last dot on and without regard to case: "12_V3_X1.EMJ" is an archive
        // for ".emj", and a name without a dot is not.
        if (dot >= 0 && name.mid(dot).compare(extension, Qt::CaseInsensitive) == 0) {
            packages << name;
        } else {
            others << name;
        }
    }
    return com::S_OK;
}

com::HRESULT CQZEmojiManager::UnpackPackage(const QString& archive, const QString& folder)
{
    // A package folder is the cache's own: an earlier, partial one goes.
    if (QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink()) {
        packages::DeleteDirectoryTree(folder);
    }
    QString error;
    // The size limit stops an archive that would unpack to more than the cache should take in.
    if (!packages::ExtractArchive(archive, folder, packages::kDefaultMaxUnpackedBytes, &error)) {
        QZ_LOG(LogLevel::Info, QStringLiteral("%1 not unpacked: %2").arg(archive, error));
        return com::E_FAIL;
    }
    // The result is ignored: a package counts as unpacked even when there were no shared libraries
    // to copy.
    CopyHtmlLibs(folder);
    return com::S_OK;
}

// Gives the package's page its own copy of the script libraries kept beside the program. A "libs"
// folder that came with the package is left as it is, which also returns false.
bool CQZEmojiManager::CopyHtmlLibs(const QString& packageFolder)
{
    const QString source = QCoreApplication::applicationDirPath() + QStringLiteral("/html/libs");
    const QString target = packageFolder + QStringLiteral("/libs");
    if (!QFileInfo(source).isDir() || QFileInfo(target).isDir()) {
        return false;
    }
    std::error_code error;
    // With the error code given, a failed copy is reported through it and does not throw; files
    // copied before the failure stay.
    fs::copy(source.toStdString(), target.toStdString(),
             fs::copy_options::recursive | fs::copy_options::skip_symlinks, error);
    return !error;
}
