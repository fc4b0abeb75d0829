/*
 * Builds the sticker catalogue for video windows, fetches its packages, and turns a sticker
 * dropped on a member's video into a stored list of steps that the decoration runtime draws. The
 * list reply fills m_groups, packages missing on disk are downloaded and unpacked, and each
 * unpacked one is marked through its item id. Placing appends to the member's list in m_userSteps
 * and sends the whole list, either straight to the runtime or through the room's shared storage.
 * Storage notices come back through ParseConsistentStorage, which draws only the entry of this
 * client's own user. Entries that come before the runtime exists are queued, and a text it refuses
 * is kept as pending until another package is unpacked. Disk work runs on Qt's thread pool and
 * reports back through the application's event loop, so the model's fields are touched there and
 * not in the jobs.
 */
#include "room_ui/VideoDecorate.h"

#include "bus/BroadcastSignalManager.h"
#include "classrules/ClassRules.h"
#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "http/DownloadManager.h"
#include "http/RequestLogRedactor.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "records/IQZUser.h"
#include "room/ClassNotices.h"
#include "room/IServiceQZRoom.h"
#include "room_ui/IMediaManager.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomContext.h"
#include "svc/SVCManager.h"
#include "urls/QZUrlManager.h"
#include "urls/StudentUrlManager.h"
#include "utils/BaseUtils.h"

#include "json/JsonHelper.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPointer>
#include <QThreadPool>
#include <QUrl>
#include <QWidget>
#include <algorithm>

namespace {

// Shifting a uid by 56 bits leaves its top byte, which IsOwnVideoOfTeacher compares with zero.
constexpr int kRoleShift = 56;
constexpr qint64 kCodeOk = 1;
constexpr qint64 kCodeSuccess = 10000;
constexpr int kDemoCourseTypeEx = 12;
// Stands in for the picture's width when an automatic item has no picture path. The next two
// values are the video width at which a picture keeps its own size and the gap to the top and
// right edges, as used in AddDecorate.
constexpr int kAutoPictureWidth = 60;
constexpr int kAutoBaseWidth = 640;
constexpr int kAutoMargin = 8;
// DataProvider::UploadAiTrainActionData keys.
constexpr int kActionShowStickers = 4;
constexpr int kActionClearStickers = 6;

constexpr CourseDataLogEvent kLogDecorate = static_cast<CourseDataLogEvent>(19);
constexpr CourseDataLogAction kLogActionPlaced = static_cast<CourseDataLogAction>(1);
constexpr CourseDataLogModule kLogModuleClass = static_cast<CourseDataLogModule>(1);
constexpr CourseDataLogStatus kLogStatusOk = static_cast<CourseDataLogStatus>(0);

const QString kThumbnail = QStringLiteral("thumbnail.png");
const QString kCover = QStringLiteral("cover.png");
const QString kDataJson = QStringLiteral("data.json");

// The list address with its session values masked, for the log.
QString MaskedUrl(const QString& url)
{
    return RequestLogRedactor::Redact(url);
}

bool IsOwnVideoOfTeacher(USERID uid)
{
    // A uid of 5 gives 0 and so false, while 0x0100000000000005 gives 1 and so true.
    return (uid >> kRoleShift) != 0;
}

// The package folder's disk work (making it, unpacking, removing) waits on
// the disk, and on the manager's lock while the decoration runtime unpacks
// there: it runs on Qt's pool, and then() on the model's thread, unless the
// model went first.
template <typename Work, typename Then> void OffTheInterface(ModelVideoDecorate* model, Work work, Then then)
{
    // Work must return a value, since its result is stored and handed to then(); jobs with nothing
    // to report return true. Work must also carry copies of what it needs and not the model, which
    // may be destroyed while the job runs. Pool jobs can overlap, so no job may count on an
    // earlier one having finished.
    const QPointer<ModelVideoDecorate> self(model);
    QThreadPool::globalInstance()->start([self, work = std::move(work), then = std::move(then)]() mutable {
        auto result = work();
        // The call is posted to qApp and not to the model, because the application object is still
        // there when the model has gone. The QPointer is tested only inside the posted call.
        QMetaObject::invokeMethod(
            qApp,
            [self, then = std::move(then), result = std::move(result)]() mutable {
                if (self) {
                    then(self.data(), std::move(result));
                }
            },
            Qt::QueuedConnection);
    });
}

} // namespace

// The package folder is read from the settings once. Archive paths, package folders and the
// clean-up all start from this value, so they agree with each other while the model lives.
ModelVideoDecorate::ModelVideoDecorate(const RoomContext* context)
    : RoomModelDelegate(context), m_folder(IniManager::GetVideoDecorateSaveFolder())
{
}

ModelVideoDecorate::~ModelVideoDecorate() = default;

// Connects the interface signals, starts the set-up job for the decoration manager and hooks the
// room's re-init callback. Without a context none of this happens. The list query needs both this
// set-up and RegisterObserver, in either order; whichever finishes second sends it.
void ModelVideoDecorate::InitModel()
{
    const RoomContext* context = GetRoomContext();
    if (context == nullptr) {
        return;
    }
    RoomBridge* bridge = RoomBridge::GetInstance();
    connect(bridge, &RoomBridge::signalClearUserVideoBeautify, this,
            &ModelVideoDecorate::SlotClearUserVideoBeautify);
    connect(bridge, &RoomBridge::signalShowVideoBeautify, this, &ModelVideoDecorate::SlotShowVideoBeautify);
    connect(bridge, &RoomBridge::signalOpenVideo, this, &ModelVideoDecorate::SlotOpenVideo);

    // The list address waits on settings reads: the user's and the course's
    // values are taken here, the address is made by the set-up job (a study
    // centre's signed one is made here, on the thread of its user).
    QZUrlManager::AddressMaker listAddress;
    if (DataProvider::GetInstance()->IsStudyCenter()) {
        QString url;
        StudentUrlManager::GetInstance()->GetVideoDecorateListUrl(context->GetUser(), context->GetCourse(),
                                                                  url);
        // The address is captured by value, so the job only returns a finished string and does not
        // touch the user or the course.
        listAddress = [url]() { return url; };
    } else {
        listAddress =
            QZUrlManager::GetInstance()->VideoDecorateListUrlMaker(context->GetUser(), context->GetCourse());
    }
    // The manager's Init makes the folder and unpacks the cached packages
    // whose folders are missing; the list is asked for once it is done (the
    // query goes through the client Init makes).
    ++m_diskJobs;
    const std::u16string folder = m_folder.toStdU16String();
    // The folder and the pointer to the query state are copied into the job, so it never reads a
    // field of the model. The m_diskJobs counter is raised here and lowered in the completion
    // call, which also runs in the event loop, not in the job.
    OffTheInterface(
        this,
        [folder, query = m_listQuery, listAddress = std::move(listAddress)]() {
            IDecorationManager& decorations = DecorationObjManager::InstanceDecorationManager();
            decorations.Init(folder.c_str());
            auto* helper = dynamic_cast<IDecorationHelper*>(&decorations);
            std::u16string address;
            if (helper != nullptr) {
                const QString url = listAddress();
                QZ_LOG_FN(QStringLiteral("ModelVideoDecorate::InitModel"), LogLevel::Plain,
                          QStringLiteral("ModelVideoDecorate::InitModel queryUrl:%1").arg(MaskedUrl(url)));
                address = url.toStdU16String();
            }
            std::u16string listUrl;
            {
                // Address and ready flag change under one lock, so QueryListWhenReady can't see
                // the flag without the address. The lock is released before the query is sent.
                std::lock_guard<std::mutex> guard(query->lock);
                query->url = std::move(address);
                query->managerReady = true;
                listUrl = query->TakeIfReady();
            }
            // A text that isn't empty also proves that helper isn't null: the address is filled
            // only when the cast succeeded. Without a helper the address stays empty and no query
            // goes out.
            if (!listUrl.empty()) {
                helper->QueryDecorationList(listUrl.c_str());
            }
            return true;
        },
        [](ModelVideoDecorate* self, bool) { --self->m_diskJobs; });
    // Taken once here and read by DecorateItemUp, which mirrors the drop point only on a client
    // that isn't a student's.
    m_isStudent = context->IsStudent();
    if (IServiceQZRoom* service = context->GetServiceQZRoom()) {
        // The room service may call from its own threads.
        const QPointer<ModelVideoDecorate> self(this);
        // The callback holds a QPointer and not this, as the service may still call it after the
        // model has gone. SlotOpenVideo reads the catalogue and the widgets, so it is posted to
        // the application's thread.
        service->Video()->RegisterReInitDecoration([self]() {
            QMetaObject::invokeMethod(
                qApp,
                [self]() {
                    if (self) {
                        self->SlotOpenVideo();
                    }
                },
                Qt::QueuedConnection);
        });
    }
}

void ModelVideoDecorate::RegisterObserver()
{
    BroadcastSignalManager* bus = BroadcastSignalManager::GetInstance();
    bus->ConnectSignalSlot(bus->get_IServiceQZRoomCallback_OnAutoDecorateItemUp_signal_name(), this,
                           bus->get_IServiceQZRoomCallback_OnAutoDecorateItemUp_slot_name());
    m_listReceiver.Register();
    m_runtimeReceiver.Register();
    m_faceSceneReceiver.Register();
    AddClassMgrSink(this);
    // Must stay after the receivers are registered: it sets the registered flag, and from then on
    // the set-up job may send the query at once.
    QueryListWhenReady();
}

// The caller must hold the lock; both callers do. An empty result means either not ready yet or
// already taken. Because the address is moved out, the two sides can't both send it: if the set-up
// job takes it first, RegisterObserver's later call gets an empty text.
std::u16string ModelVideoDecorate::ListQuery::TakeIfReady()
{
    // Asked only once its reply has a receiver (a reply that came back
    // before was dropped, and the sticker list never came) and the manager
    // is set up.
    if (!registered || !managerReady) {
        return std::u16string();
    }
    return std::exchange(url, std::u16string());
}

void ModelVideoDecorate::QueryListWhenReady()
{
    // The reply's receiver is on: the query goes now if the manager is set
    // up, else from the set-up job once it is.
    std::u16string url;
    {
        std::lock_guard<std::mutex> guard(m_listQuery->lock);
        m_listQuery->registered = true;
        url = m_listQuery->TakeIfReady();
    }
    if (url.empty()) {
        return;
    }
    if (auto* helper = dynamic_cast<IDecorationHelper*>(&DecorationObjManager::InstanceDecorationManager())) {
        // The query is asynchronous already: no thread of our own.
        helper->QueryDecorationList(url.c_str());
    }
}

void ModelVideoDecorate::UnRegisterObserver()
{
    BroadcastSignalManager* bus = BroadcastSignalManager::GetInstance();
    bus->DisconnectSignalSlot(bus->get_IServiceQZRoomCallback_OnAutoDecorateItemUp_signal_name(), this,
                              bus->get_IServiceQZRoomCallback_OnAutoDecorateItemUp_slot_name());
    RemoveClassMgrSink(this);
    {
        // A set-up job that ends after this point finds the flag off and sends nothing. The
        // address stays stored, so a later RegisterObserver can still send the query.
        std::lock_guard<std::mutex> guard(m_listQuery->lock);
        m_listQuery->registered = false;
    }
    m_listReceiver.Unregister();
    m_runtimeReceiver.Unregister();
    m_faceSceneReceiver.Unregister();
}

// ---------------------------------------------------------------- catalogue

void ModelVideoDecorate::OnResponseList(bool ok, QByteArray body)
{
    QZ_LOG(LogLevel::Plain, QStringLiteral("ModelVideoDecorate::OnResponseList res:%1,data:%2")
                                .arg(ok ? 1 : 0)
                                .arg(QString::fromUtf8(body)));
    QJsonObject reply;
    Response2Json(body, reply);
    // The clean-up runs only after a reply that parsed. After a failed first request the catalogue
    // is empty, and cleaning up against an empty list of names would remove the cached packages.
    if (JsonParse(reply)) {
        ++m_diskJobs;
        OffTheInterface(
            this,
            [folder = m_folder, names = PackageNames()]() {
                RemoveUnnamedPackages(folder, names);
                return true;
            },
            [](ModelVideoDecorate* self, bool) { --self->m_diskJobs; });
        PlaceWaitingAutoItem();
    }
    // Runs after a failed reply too, so the view is laid out with whatever groups are known,
    // possibly none.
    if (auto view = std::dynamic_pointer_cast<ViewVideoDecorate>(GetRoomView())) {
        view->ItemsLayout(m_groups);
    }
    DownloadZip();
}

bool ModelVideoDecorate::Response2Json(const QByteArray& body, QJsonObject& out)
{
    if (!JsonHelper::ParseJson(body, out)) {
        out = QJsonObject();
        return false;
    }
    return true;
}

// Takes the folder name and the archive's extension from the path part of the address, so a query
// string has no effect. A path of /pkg/star.v2.zip gives "star" and "zip": the base name ends at
// the first dot, the suffix starts after the last. A name without a dot gives an empty suffix,
// which is accepted.
bool ModelVideoDecorate::SplitZipName(const QString& zipUrl, QString* baseName, QString* suffix)
{
    const QString path = QUrl(zipUrl).path(QUrl::FullyDecoded);
    const QString file = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    *baseName = file.section(QLatin1Char('.'), 0, 0);
    *suffix = file.contains(QLatin1Char('.')) ? file.section(QLatin1Char('.'), -1) : QString();
    return decorations::IsPlainName(*baseName) && (suffix->isEmpty() || decorations::IsPlainName(*suffix));
}

// Appends the reply's groups to m_groups. It returns false when the code is neither 1 nor 10000 or
// when res is no object, and the catalogue is then unchanged. A bad group or item is skipped alone
// and its neighbours are kept; a group whose items were all skipped still gets its place.
bool ModelVideoDecorate::JsonParse(QJsonObject& reply)
{
    qint64 code = 0;
    if (reply.isEmpty() || !JsonHelper::GetValue(reply, QStringLiteral("code"), code) ||
        (code != kCodeOk && code != kCodeSuccess)) {
        return false;
    }
    const QJsonValue res = reply.value(QStringLiteral("res"));
    if (!res.isObject()) {
        return false;
    }
    const QJsonArray groups = res.toObject().value(QStringLiteral("data")).toArray();
    for (const QJsonValue& groupValue : groups) {
        const QJsonObject groupObject = groupValue.toObject();
        BeautifyDataGroup group;
        if (!groupValue.isObject() || !JsonHelper::GetValue(groupObject, QStringLiteral("gid"), group.gid) ||
            !JsonHelper::GetValue(groupObject, QStringLiteral("zh_name"), group.zh_name) ||
            !JsonHelper::GetValue(groupObject, QStringLiteral("en_name"), group.en_name)) {
            QZ_LOG(LogLevel::Warning, QStringLiteral("a decoration group without gid or names skipped"));
            continue;
        }
        // The type is optional: a group without one is kept and treated as an ordinary group.
        JsonHelper::GetValue(groupObject, QStringLiteral("type"), group.type);
        for (const QJsonValue& itemValue : groupObject.value(QStringLiteral("data")).toArray()) {
            const QJsonObject itemObject = itemValue.toObject();
            BeautifyDataItem item;
            if (!itemValue.isObject() || !JsonHelper::GetValue(itemObject, QStringLiteral("id"), item.id) ||
                !JsonHelper::GetValue(itemObject, QStringLiteral("zh_name"), item.zh_name) ||
                !JsonHelper::GetValue(itemObject, QStringLiteral("en_name"), item.en_name) ||
                !JsonHelper::GetValue(itemObject, QStringLiteral("zip_url"), item.zip_url)) {
                QZ_LOG(LogLevel::Warning,
                       QStringLiteral("a decoration of group %1 without id, names or zip_url skipped")
                           .arg(group.gid));
                continue;
            }
            // Both parts later become pieces of file paths below the package folder, so an item
            // with an unsuitable name is dropped before such a path is built.
            if (!SplitZipName(item.zip_url, &item.file_base_name, &item.file_suffix)) {
                QZ_LOG(LogLevel::Warning,
                       QStringLiteral("decoration %1: its zip name is no plain name, skipped").arg(item.id));
                continue;
            }
            ApplyDownloaded(item);
            if (group.type == QLatin1String(kAutoType)) {
                // Only a package already on disk can be placed at once. One still to be downloaded
                // reaches m_autoItem through ApplyUnpacked. If several automatic items are on
                // disk, the last one in the reply is kept.
                if (item.downloaded) {
                    m_autoItem = item;
                }
                // The type is copied from the group because ApplyUnpacked later looks at the item
                // alone to tell an automatic one.
                item.type = QLatin1String(kAutoType);
            }
            group.items.push_back(item);
        }
        m_groups.push_back(std::move(group));
    }
    return true;
}

// The folder carries the archive's base name: star.zip belongs to the folder star. The check for
// cached packages, the check after unpacking and the clean-up all depend on this match.
QString ModelVideoDecorate::PackageFolder(const BeautifyDataItem& item) const
{
    return QDir(m_folder).filePath(item.file_base_name);
}

// Marks the item downloaded when its package folder holds the three files.
void ModelVideoDecorate::ApplyDownloaded(BeautifyDataItem& item)
{
    // All three files must be there. If one is missing the item is left as it was, and DownloadZip
    // then fetches the package again.
    const QDir folder(PackageFolder(item));
    if (!QFileInfo(folder.filePath(kThumbnail)).isFile() || !QFileInfo(folder.filePath(kCover)).isFile() ||
        !QFileInfo(folder.filePath(kDataJson)).isFile()) {
        return;
    }
    item.downloaded = true;
    item.thumbnail_path = folder.filePath(kThumbnail);
    item.cover_path = folder.filePath(kCover);
    item.picture_path =
        folder.filePath(QStringLiteral("content/")) + ParseDecorateImgFromData(folder.filePath(kDataJson));
}

// Lists items that aren't downloaded yet as well, so the clean-up doesn't take away the folder of
// a package that is being unpacked at that moment.
QStringList ModelVideoDecorate::PackageNames() const
{
    QStringList names;
    for (const BeautifyDataGroup& group : m_groups) {
        for (const BeautifyDataItem& item : group.items) {
            names << item.file_base_name;
        }
    }
    return names;
}

void ModelVideoDecorate::DelUnUseDir()
{
    RemoveUnnamedPackages(m_folder, PackageNames());
}

// Runs on a pool thread, so the folder and the names come in as arguments and no model state is
// read. Names are compared with case: a folder Star isn't covered by the name star.
void ModelVideoDecorate::RemoveUnnamedPackages(const QString& packagesFolder, const QStringList& names)
{
    IDecorationManager& manager = DecorationObjManager::InstanceDecorationManager();
    const QDir folder(packagesFolder);
    for (const QFileInfo& entry : folder.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (names.contains(entry.fileName(), Qt::CaseSensitive)) {
            continue;
        }
        // Only what looks like a package of ours goes: the folder may hold
        // anything else a user put there.
        if (!decorations::IsPackageFolder(entry.filePath())) {
            QZ_LOG(LogLevel::Info, QStringLiteral("%1 is no package: kept").arg(entry.fileName()));
            continue;
        }
        manager.RemoveDecoration(folder.filePath(entry.fileName()).toStdU16String().c_str(),
                                 IDecorationManager::kRemoveFolderAndArchive);
    }
}

void ModelVideoDecorate::DownloadZip()
{
    for (const BeautifyDataGroup& group : m_groups) {
        for (const BeautifyDataItem& item : group.items) {
            if (item.downloaded) {
                continue;
            }
            const QString zip =
                QDir(m_folder).filePath(item.file_base_name + QLatin1Char('.') + item.file_suffix);
            // The item's id travels with the request and comes back in OnDownloadResponse. A
            // pointer to the item would not do, since m_groups can grow before the answer arrives.
            DownloadManager::GetInstance()->DownloadToFile(item.zip_url, zip, kDownloadTimeoutMs, 0, this,
                                                           QVariant(item.id), false);
        }
    }
}

// A failed download or an id that can't be read changes nothing: the item just stays unmarked.
// Otherwise the archive is unpacked in a pool job, and ApplyUnpacked updates the catalogue
// afterwards.
void ModelVideoDecorate::OnDownloadResponse(unsigned long, bool ok, QString, QVariant userData)
{
    bool isNumber = false;
    const qint64 id = userData.toLongLong(&isNumber);
    if (!ok || !isNumber) {
        return;
    }
    BeautifyDataItem* found = nullptr;
    for (BeautifyDataGroup& group : m_groups) {
        for (BeautifyDataItem& item : group.items) {
            if (item.id == id) {
                found = &item;
                break;
            }
        }
        if (found != nullptr) {
            break;
        }
    }
    if (found == nullptr) {
        return;
    }
    // Must be built exactly as in DownloadZip, because the answer carries only the id and not the
    // path of the saved file.
    const QString zip =
        QDir(m_folder).filePath(found->file_base_name + QLatin1Char('.') + found->file_suffix);
    const QString packageFolder = PackageFolder(*found);
    ++m_diskJobs;
    OffTheInterface(
        this,
        [zip, packageFolder]() {
            IDecorationManager& manager = DecorationObjManager::InstanceDecorationManager();
            std::shared_ptr<IDecoration> decoration;
            if (manager.LoadPackage(zip.toStdU16String().c_str(), 0, decoration) == com::S_OK) {
                manager.AddDecoration(decoration, true);
            }
            // Reports whether the folder exists and not whether this load succeeded, so a folder
            // that was already there also leads to ApplyUnpacked.
            return QDir(packageFolder).exists();
        },
        [id](ModelVideoDecorate* self, bool unpacked) {
            --self->m_diskJobs;
            if (unpacked) {
                self->ApplyUnpacked(id);
            }
        });
}

// Looks the item up by id again, because the catalogue may have changed while the job ran. It then
// fills in the item's paths, places an automatic sticker that was waiting, and offers the runtime
// any text it had refused.
void ModelVideoDecorate::ApplyUnpacked(qint64 id)
{
    BeautifyDataItem* found = nullptr;
    for (BeautifyDataGroup& group : m_groups) {
        for (BeautifyDataItem& item : group.items) {
            if (item.id == id && found == nullptr) {
                found = &item;
            }
        }
    }
    if (found == nullptr) {
        return;
    }
    const QDir folder(PackageFolder(*found));
    found->downloaded = true;
    found->thumbnail_path = folder.filePath(kThumbnail);
    found->cover_path = folder.filePath(kCover);
    found->picture_path =
        folder.filePath(QStringLiteral("content/")) + ParseDecorateImgFromData(folder.filePath(kDataJson));
    if (found->type == QLatin1String(kAutoType)) {
        // m_autoItem is a copy, so it has to be renewed after the paths and the downloaded flag
        // are set. PlaceWaitingAutoItem tests that copy and would otherwise go on waiting.
        m_autoItem = *found;
        PlaceWaitingAutoItem();
    }
    // An entry the runtime could not draw yet may have waited for this
    // package.
    if (m_runtimeCreated) {
        ApplyPending();
    }
}

// Returns the first picture name from data.json. For {"single":{"image":["a.png","b.png"]}} that
// is a.png. A file that can't be opened or parsed gives an empty text.
QString ModelVideoDecorate::ParseDecorateImgFromData(const QString& dataJsonPath)
{
    QFile file(dataJsonPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return QString();
    }
    QJsonParseError error{};
    const QJsonDocument document = jsontext::Parse(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError) {
        QZ_LOG(LogLevel::Plain, QStringLiteral("parseJson:%1").arg(error.errorString()));
        return QString();
    }
    // No level needs its own check: in Qt a missing key, a wrong type or an empty array turns into
    // an empty value, and the chain ends in an empty string.
    const QString picture = document.object()
                                .value(QStringLiteral("single"))
                                .toObject()
                                .value(QStringLiteral("image"))
                                .toArray()
                                .at(0)
                                .toString();
    // The name is joined to the package's path.
    return decorations::IsPlainName(picture) ? picture : QString();
}

void ModelVideoDecorate::SlotShowVideoBeautify()
{
    if (auto view = std::dynamic_pointer_cast<ViewVideoDecorate>(GetRoomView())) {
        view->slotShowDecorateItems();
    }
    DataProvider::GetInstance()->UploadAiTrainActionData(kActionShowStickers, QJsonObject());
}

// ---------------------------------------------------------------- placing

void ModelVideoDecorate::DecorateItemMouseReleaseNotify(QMouseEvent* event, qint64 itemId, QString picture)
{
    if (event == nullptr) {
        return;
    }
    // The event's own position belongs to the widget that received it, not to the video below the
    // pointer. The global position is used to find the video and is then converted to that video's
    // coordinates.
    const QPoint global = event->globalPos();
    QWidget* video = nullptr;
    USERID uid = 0;
    IMediaManager* media = nullptr;
    if (!IsMouseReleasePtInUserRect(global, video, uid, media) || video == nullptr) {
        return;
    }
    DecorateItemUp(video->mapFromGlobal(global), uid, itemId, video, media, picture);
}

// Finds the visible video window under a screen point. When windows overlap, the first in the
// manager list wins. On failure uid is 0, while video and media keep what the caller put in them.
bool ModelVideoDecorate::IsMouseReleasePtInUserRect(QPoint globalPt, QWidget*& video, USERID& uid,
                                                    IMediaManager*& media)
{
    uid = 0;
    const RoomContext* context = GetRoomContext();
    if (context == nullptr) {
        return false;
    }
    for (IMediaManager* manager : context->GetMediaManagerList()) {
        if (manager == nullptr || manager->Member().GetMediaUID() == 0 ||
            !manager->VideoControl().IsVideoWindowVisible() ||
            !manager->VideoControl().GetVideoGlobalRect().contains(globalPt)) {
            continue;
        }
        uid = manager->Member().GetMediaUID();
        video = manager->VideoControl().GetVideoWidget();
        media = manager;
        return true;
    }
    return false;
}

// Unlike the search by point, this one doesn't ask whether the window is visible, and the widget
// it hands back may be null. Callers must test the widget as well as the result.
bool ModelVideoDecorate::FindMediaPlayerInfoByUID(QWidget*& video, IMediaManager*& media, USERID uid)
{
    const RoomContext* context = GetRoomContext();
    if (context == nullptr || uid == 0) {
        return false;
    }
    for (IMediaManager* manager : context->GetMediaManagerList()) {
        if (manager != nullptr && manager->Member().GetMediaUID() == uid) {
            video = manager->VideoControl().GetVideoWidget();
            media = manager;
            return true;
        }
    }
    return false;
}

// Brings both ways of placing together, the drop by mouse and the automatic sticker. The point is
// mirrored first and then fitted to the video, so the fitting works on the final side of the
// picture.
bool ModelVideoDecorate::DecorateItemUp(QPoint pt, USERID uid, qint64 itemId, QWidget* video,
                                        IMediaManager* media, QString picture)
{
    QString mirror;
    IniManager::GetSubConfigIniValue(QStringLiteral("/MirrorSetting/hormode"), QStringLiteral("0"), mirror);
    if (video != nullptr && mirror.toInt() != 0 && !m_isStudent && IsOwnVideoOfTeacher(uid)) {
        // With a width of 320, a drop at 20 becomes 300. Points outside the video go to the
        // opposite edge: -5 becomes 319 and 330 becomes 1.
        const int width = video->geometry().width();
        if (pt.x() < 0) {
            pt.setX(width - 1);
        } else if (pt.x() > width) {
            pt.setX(1);
        } else {
            pt.setX(width - pt.x());
        }
    }
    if (video != nullptr) {
        pt = ReviseDecoratePt(pt, picture, video->rect());
    }
    if (media != nullptr) {
        media->ToolBarControl().UpdateDecorateClearButton();
    }
    AddDecorate(uid, video, pt, itemId);
    return true;
}

// Turns the pointer position into the sticker's top left corner and keeps it inside the video.
// Without a readable picture or a video area the point is returned unchanged.
QPoint ModelVideoDecorate::ReviseDecoratePt(QPoint pt, const QString& picture, const QRect& videoRect)
{
    if (picture.isEmpty() || videoRect.isEmpty() || !QFileInfo::exists(picture)) {
        return pt;
    }
    const QSize size = QImageReader(picture).size();
    if (size.width() <= 0 || size.height() <= 0) {
        return pt;
    }
    // Both values are a quarter of the picture's side, so a 200 by 200 picture gives 50. In a 320
    // by 240 video a drop at (30, 100) first becomes (-20, 50) and is then held at (0, 50). A drop
    // at x 400 becomes 350, goes past the right edge and is pulled back to 270.
    const int halfWidth = size.width() / 4;
    const int halfHeight = size.height() / 4;
    int x = pt.x() - halfWidth;
    if (x <= 0) {
        x = 0;
    }
    if (halfWidth + x > videoRect.width()) {
        x = videoRect.width() - halfWidth;
    }
    int y = pt.y() - halfHeight;
    if (y <= 0) {
        y = 0;
    }
    if (halfHeight + y > videoRect.height()) {
        y = videoRect.height() - halfHeight;
    }
    return QPoint(x, y);
}

// Returns the thumbnail, not the full picture. The text is empty for an unknown id or a package
// that isn't on disk yet, and ReviseDecoratePt then leaves the point alone.
QString ModelVideoDecorate::GetDecorateImageById(qint64 itemId) const
{
    for (const BeautifyDataGroup& group : m_groups) {
        for (const BeautifyDataItem& item : group.items) {
            if (item.id == itemId) {
                if (!item.thumbnail_path.isEmpty()) {
                    return item.thumbnail_path;
                }
                break;
            }
        }
    }
    return QString();
}

void ModelVideoDecorate::SlotOpenVideo()
{
    const RoomContext* context = GetRoomContext();
    if (context == nullptr || context->GetUser() == nullptr) {
        return;
    }
    // The flag is worked out anew on each call, so a call that can place the sticker also ends the
    // waiting. An id of 0 means that no automatic item is known yet.
    m_autoWaiting = m_autoItem.id == 0 || !m_autoItem.downloaded;
    if (m_autoWaiting) {
        QZ_LOG(LogLevel::Info, QStringLiteral("the automatic decoration waits for its package"));
        return;
    }
    // The point given here doesn't matter: AddDecorate works out its own position for items of an
    // automatic group.
    OnAutoDecorateItemUp(QPoint(0, 0), context->GetUser()->GetUID(), m_autoItem.id);
}

void ModelVideoDecorate::PlaceWaitingAutoItem()
{
    if (m_autoWaiting && m_autoItem.id != 0 && m_autoItem.downloaded) {
        SlotOpenVideo();
    }
}

// Also connected to the room's signal in RegisterObserver. A member without a video widget is
// passed over silently.
void ModelVideoDecorate::OnAutoDecorateItemUp(QPoint pt, USERID uid, qint64 itemId)
{
    const QString picture = GetDecorateImageById(itemId);
    QWidget* video = nullptr;
    IMediaManager* media = nullptr;
    if (FindMediaPlayerInfoByUID(video, media, uid) && video != nullptr) {
        DecorateItemUp(pt, uid, itemId, video, media, picture);
    }
}

// Writes the complete list in the form that ReadSteps reads back, so the key names in both must
// change together. The text holds only numbers and ASCII keys, so the local 8-bit encoding loses
// nothing.
QString ModelVideoDecorate::StepsText(const std::vector<VideoDecorateStep>& steps)
{
    QJsonArray array;
    for (const VideoDecorateStep& step : steps) {
        array.append(QJsonObject{{QStringLiteral("gid"), step.gid},
                                 {QStringLiteral("id"), step.id},
                                 {QStringLiteral("x"), step.pos.x()},
                                 {QStringLiteral("y"), step.pos.y()},
                                 {QStringLiteral("cx"), step.size.width()},
                                 {QStringLiteral("cy"), step.size.height()}});
    }
    return QString::fromLocal8Bit(QJsonDocument(array).toJson(QJsonDocument::Indented));
}

// Appends to steps without clearing it, so callers pass an empty list. An empty array is a success
// with no steps; false means the text is no array at all. The total counts every element,
// including skipped ones and those beyond kMaxSteps, which lets the caller see that a list was
// cut.
bool ModelVideoDecorate::ReadSteps(const QString& value, std::vector<VideoDecorateStep>* steps, int* total)
{
    const QJsonDocument document = jsontext::Parse(value.toLocal8Bit());
    if (!document.isArray()) {
        return false;
    }
    if (total != nullptr) {
        *total = document.array().size();
    }
    for (const QJsonValue& element : document.array()) {
        if (static_cast<int>(steps->size()) >= kMaxSteps) {
            break;
        }
        if (!element.isObject()) {
            continue;
        }
        const QJsonObject object = element.toObject();
        VideoDecorateStep step;
        // Going through a variant accepts an id written as a number or as text, so 42 and "42"
        // both read as 42. The coordinates use toInt, where anything but a whole number becomes 0.
        step.gid = object.value(QStringLiteral("gid")).toVariant().toLongLong();
        step.id = object.value(QStringLiteral("id")).toVariant().toLongLong();
        step.pos =
            QPoint(object.value(QStringLiteral("x")).toInt(), object.value(QStringLiteral("y")).toInt());
        step.size =
            QSize(object.value(QStringLiteral("cx")).toInt(), object.value(QStringLiteral("cy")).toInt());
        steps->push_back(step);
    }
    return true;
}

// In these classes a sticker placed or cleared goes straight to ParseConsistentStorage instead of
// the room's storage. Without a course the answer is false, so callers test the course themselves.
bool ModelVideoDecorate::IsLocalOnly() const
{
    const IQZCourse* course = GetCourse();
    return course != nullptr && (course->IsDemoClassRoom() || course->GetCourseTypeEx() == kDemoCourseTypeEx);
}

// Adds one step to the member's list and publishes the whole list, since the storage keeps one
// text per member and a new write takes the place of the old one. An unknown item or a missing
// video widget adds nothing.
void ModelVideoDecorate::AddDecorate(USERID uid, QWidget* video, QPoint pt, qint64 itemId)
{
    if (video == nullptr) {
        QZ_LOG(LogLevel::Info, QStringLiteral("ModelVideoDecorate::AddDecorate hwnd_video null"));
        return;
    }
    const BeautifyDataGroup* foundGroup = nullptr;
    const BeautifyDataItem* foundItem = nullptr;
    for (const BeautifyDataGroup& group : m_groups) {
        for (const BeautifyDataItem& item : group.items) {
            if (item.id == itemId) {
                foundGroup = &group;
                foundItem = &item;
                break;
            }
        }
        if (foundItem != nullptr) {
            break;
        }
    }
    if (foundItem == nullptr) {
        return;
    }
    const QSize size = video->size();
    QPoint position = pt;
    if (foundGroup->type == QLatin1String(kAutoType)) {
        int pictureWidth = kAutoPictureWidth;
        if (!foundItem->picture_path.isEmpty()) {
            pictureWidth = QImageReader(foundItem->picture_path).size().width();
        }
        // The cast drops the fraction, so a scale of 1.5 counts as 1. The lower bound of 1 keeps
        // the division below away from zero.
        const int ratio = std::max(
            1, static_cast<int>(BaseUtils::GetInstance()->GetScreenDevicePixelRatioDPI(video, false)));
        // The picture is scaled with the video against a width of 640. For a video 320 wide, a
        // ratio of 2 and a picture of 60 this gives 320 * 2 / 640 * 60 = 60 device pixels, or 30
        // in widget units. The corner then lies at x = 320 - 30 - 8 = 282 and y = 8.
        const int width = static_cast<int>(size.width() * ratio * 1.0 / kAutoBaseWidth * pictureWidth);
        position = QPoint(static_cast<int>(size.width() - width * 1.0 / ratio - kAutoMargin), kAutoMargin);
    }
    std::vector<VideoDecorateStep>& steps = m_userSteps[uid];
    // The video's size at this moment is kept with the point, because the point is measured in
    // that widget and says little without it.
    steps.push_back(VideoDecorateStep{foundGroup->gid, itemId, position, size});
    const QString text = StepsText(steps);
    const QString key = QLatin1String(kStorageKey) + QString::number(uid);
    const IQZCourse* course = GetCourse();
    // The order of these branches matters. A teacher's own video goes to the local runtime and not
    // to storage, and a teacher's sticker on another member is stored even in a class that
    // IsLocalOnly accepts. Only clients that aren't a teacher's reach the local branch.
    if (IsTeacher() && IsOwnVideoOfTeacher(uid)) {
        m_teacherDecoration = text;
        QZ_LOG(LogLevel::Info, QStringLiteral("ModelVideoDecorate::AddDecorate teacher client and tea win"));
        OnTeacherAddDecorate();
    } else if (course == nullptr) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("no course: the decoration of %1 is not stored").arg(uid));
    } else if (IsTeacher()) {
        SVCManager::GetInstance()->AddConsistentStorage(course->GetCourseKey(), key, text);
        QZ_LOG(LogLevel::Info, QStringLiteral("ModelVideoDecorate::AddDecorate teacher client and stu win"));
    } else if (IsLocalOnly()) {
        ParseConsistentStorage(key, text);
    } else {
        SVCManager::GetInstance()->AddConsistentStorage(course->GetCourseKey(), key, text);
    }
    InsertLog(kLogDecorate, kLogActionPlaced, uid, kLogModuleClass, kLogStatusOk, QString::number(itemId));
}

void ModelVideoDecorate::OnTeacherAddDecorate()
{
    const RoomContext* context = GetRoomContext();
    IServiceQZRoom* service = context != nullptr ? context->GetServiceQZRoom() : nullptr;
    if (service != nullptr) {
        // Hands over the full list and not just the new step. The converted text is a temporary
        // that lives until the end of this statement, so the pointer is valid only during the
        // call.
        service->Video()->RDC_ResetDecorations(m_teacherDecoration.toUtf8().constData());
    }
}

// ---------------------------------------------------------------- clearing

void ModelVideoDecorate::ClearVideoDecorate(USERID uid)
{
    // The steps must go as well as the stored entry. AddDecorate sends the whole list, so steps
    // left here would bring the cleared stickers back with the next one placed.
    m_userSteps.erase(uid);
    const QString key = QLatin1String(kStorageKey) + QString::number(uid);
    const IQZCourse* course = GetCourse();
    if (course == nullptr) {
        return;
    }
    if (IsLocalOnly()) {
        // An empty value is the sign for clearing: ParseConsistentStorage answers it with
        // RDC_ClearAll if the key belongs to this client's user.
        ParseConsistentStorage(key, QString());
    } else {
        SVCManager::GetInstance()->RemoveConsistentStorage(course->GetCourseKey(), key);
    }
}

void ModelVideoDecorate::ClearAllUserVideoDecorate()
{
    // The ids are collected first because ClearVideoDecorate erases from m_userSteps, which would
    // break a loop still running over that map.
    std::vector<USERID> members;
    for (auto& entry : m_userSteps) {
        entry.second.clear();
        members.push_back(entry.first);
    }
    for (const USERID uid : members) {
        ClearVideoDecorate(uid);
    }
    m_userSteps.clear();
}

void ModelVideoDecorate::SlotClearUserVideoBeautify(quint64 uid)
{
    ClearVideoDecorate(uid);
    DataProvider::GetInstance()->UploadAiTrainActionData(kActionClearStickers, QJsonObject());
}

// ---------------------------------------------------------------- storage

namespace {
// The decorations read their storage at their own sink, not through an area.
const classrules::SinkHandler kDecorationEntries(classrules::ClassData::Storage,
                                                 ModelVideoDecorate::kStorageKey);
} // namespace

bool ModelVideoDecorate::IsAllowedWriter(const QString& key, quint64 writer) const
{
    return kDecorationEntries.MayObey(GetRoomContext(), writer, key);
}

// Takes the stored entries, keeps those with the decoration key that their writer may set, and
// applies them, or queues them while the runtime isn't there.
int ModelVideoDecorate::OnConsistentStorageNotify(const ConsistentStorageNotify_S2C* record)
{
    if (record == nullptr) {
        return 0;
    }
    QList<room::StorageEntry> allowed;
    for (const room::StorageEntry& entry : room::Read(*record).entries) {
        if (!entry.key.startsWith(QLatin1String(kStorageKey)) ||
            !kDecorationEntries.MayObey(GetRoomContext(), entry.writer, entry.key)) {
            continue;
        }
        allowed.append(entry);
    }
    // A teacher's client starts from the stored steps. Otherwise its first new sticker for a
    // member would replace the member's stored list with a list of one. Once it holds steps of its
    // own, a further notice no longer touches them.
    if (IsTeacher() && m_userSteps.empty()) {
        InitStepStorage(allowed);
    }
    for (const room::StorageEntry& entry : allowed) {
        const QString& key = entry.key;
        const QString& value = entry.value;
        if (m_runtimeCreated) {
            ParseConsistentStorage(key, value);
            continue;
        }
        // A later entry of the same key replaces a waiting one.
        for (auto it = m_queuedEntries.begin(); it != m_queuedEntries.end(); ++it) {
            if (it->first == key) {
                m_queuedEntries.erase(it);
                break;
            }
        }
        // Since the old entry was erased, the new one goes to the end, and the queue stays in
        // order of last arrival with one entry per key.
        m_queuedEntries.emplace_back(key, value);
        QZ_LOG(LogLevel::Info, QStringLiteral("%1 waits for the decoration runtime: %2")
                                   .arg(key, value.simplified().left(2048)));
    }
    return 0;
}

int ModelVideoDecorate::OnAddConsistentStorage(const AddConsistentStorage_S2C* record)
{
    if (record == nullptr) {
        return 0;
    }
    for (const room::StorageEntry& entry : room::Read(*record)) {
        if (entry.key.startsWith(QLatin1String(kStorageKey))) {
            ParseConsistentStorage(entry.key, entry.value);
        }
    }
    return 0;
}

int ModelVideoDecorate::OnDelConsistentStorage(const DelConsistentStorage_S2C* record)
{
    if (record == nullptr) {
        return 0;
    }
    for (const QString& key : room::Read(*record)) {
        if (key.startsWith(QLatin1String(kStorageKey))) {
            // A deleted key is handled like an empty value, which clears the runtime if the key is
            // that of this client's user.
            ParseConsistentStorage(key, QString());
        }
    }
    return 0;
}

// Applies one stored entry to the runtime. Keys of other members are dropped, an empty value
// clears, and a value that is no JSON array is ignored so that the present stickers stay.
void ModelVideoDecorate::ParseConsistentStorage(QString key, QString value)
{
    const RoomContext* context = GetRoomContext();
    if (context == nullptr || context->GetUser() == nullptr) {
        return;
    }
    IServiceQZRoom* service = context->GetServiceQZRoom();
    if (service == nullptr) {
        QZ_LOG(LogLevel::Info,
               QStringLiteral("VideoBeautifyListWnd::ParseConsistentStorage:spVDRuntime NULL"));
        m_pendingDecoration = value;
        m_pending = true;
        return;
    }
    quint64 uid = 0;
    if (!classrules::UidIn(classrules::ClassKey::VideoBeautify, key, &uid) ||
        uid != context->GetUser()->GetUID()) {
        return;
    }
    if (!value.isEmpty()) {
        std::vector<VideoDecorateStep> steps;
        int total = 0;
        if (!ReadSteps(value, &steps, &total)) {
            QZ_LOG(LogLevel::Warning, QStringLiteral("%1 is no JSON array: ignored").arg(key));
            return;
        }
        if (total > kMaxSteps) {
            QZ_LOG(
                LogLevel::Warning,
                QStringLiteral("%1 holds %2 steps: the first %3 apply").arg(key).arg(total).arg(kMaxSteps));
            // Only a list above the limit is written anew from the steps that were read. A shorter
            // one goes to the runtime exactly as it arrived.
            value = StepsText(steps);
        }
    }
    QZ_LOG(LogLevel::Plain,
           QStringLiteral("VideoBeautifyListWnd::ParseConsistentStorage %1,%2").arg(key, value));
    if (value.isEmpty()) {
        service->Video()->RDC_ClearAll();
        return;
    }
    // The runtime may refuse the text while a package it needs is missing. The text is then kept,
    // and ApplyUnpacked tries it again after the next package.
    if (!service->Video()->RDC_ResetDecorations(value.toUtf8().constData())) {
        m_pendingDecoration = value;
        m_pending = true;
    }
}

// Applies the pending text first and then replays the queue in order. Without a room service it
// returns before the flag is set, so later storage notices go on being queued.
void ModelVideoDecorate::OnVDRunTimeCreated()
{
    const RoomContext* context = GetRoomContext();
    IServiceQZRoom* service = context != nullptr ? context->GetServiceQZRoom() : nullptr;
    if (service == nullptr) {
        return;
    }
    ApplyPending();
    // Set before the replay, so from here on notices are applied directly. The queue is moved to a
    // local list and emptied first, which keeps the loop apart from the member.
    m_runtimeCreated = true;
    const auto queued = std::move(m_queuedEntries);
    m_queuedEntries.clear();
    for (const auto& [key, value] : queued) {
        ParseConsistentStorage(key, value);
    }
}

void ModelVideoDecorate::ApplyPending()
{
    const RoomContext* context = GetRoomContext();
    IServiceQZRoom* service = context != nullptr ? context->GetServiceQZRoom() : nullptr;
    if (service == nullptr || !m_pending) {
        return;
    }
    // The flag is separate from the text because an empty pending text is a real order, namely to
    // clear. It is lowered before the attempt and raised again only if the runtime refuses.
    m_pending = false;
    if (m_pendingDecoration.isEmpty()) {
        service->Video()->RDC_ClearAll();
    } else if (!service->Video()->RDC_ResetDecorations(m_pendingDecoration.toUtf8().constData())) {
        // Still a package short: the next one unpacked tries again.
        m_pending = true;
    }
}

void ModelVideoDecorate::InitStepStorage(const QList<room::StorageEntry>& entries)
{
    for (const room::StorageEntry& entry : entries) {
        quint64 uid = 0;
        if (!classrules::UidIn(classrules::ClassKey::VideoBeautify, entry.key, &uid)) {
            // Not a member's entry: no member's steps to start from.
            QZ_LOG(LogLevel::Info, QStringLiteral("key %1 names no member, ignored").arg(entry.key.left(80)));
            continue;
        }
        // A copy is needed because the entry is const and the callee takes a reference it could
        // change.
        QString value = entry.value;
        InitUserStepStepStorage(uid, value);
    }
}

void ModelVideoDecorate::InitUserStepStepStorage(USERID uid, QString& value)
{
    // Steps already held for a member win over the stored ones, so stickers placed in this session
    // aren't lost.
    if (m_userSteps.count(uid) != 0) {
        return;
    }
    std::vector<VideoDecorateStep> steps;
    // Nothing is entered for a bad or empty list. An empty entry would make m_userSteps look
    // filled, and OnConsistentStorageNotify would then skip the set-up at the next notice.
    if (!ReadSteps(value, &steps) || steps.empty()) {
        return;
    }
    m_userSteps[uid] = std::move(steps);
}
