#pragma once

#include "bus/ServiceTypes.h"
#include "classrules/ClassRules.h"
#include "decorations/DecorationManager.h"
#include "imora/IClassMgr.h"
#include "room_ui/CallbackReceiver.h"
#include "room_ui/QZUIRoomExport.h"
#include "room_ui/RoomDelegate.h"

#include <QByteArray>
#include <QJsonObject>
#include <QMouseEvent>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class DecorateItemsWindow;
class IMediaManager;
class QPushButton;
class QWidget;

// One decoration of the catalogue.
struct QZUIROOM_API BeautifyDataItem
{
    qint64 id = 0;
    QString zh_name;
    QString en_name;
    QString zip_url;
    // Of the zip's name in the address: up to its first dot, after its last.
    QString file_base_name;
    QString file_suffix;
    bool downloaded = false;
    QString thumbnail_path;
    QString cover_path;
    QString picture_path;
    // "110" for the items of the automatic group, else empty.
    QString type;
};

// One group of the catalogue.
struct QZUIROOM_API BeautifyDataGroup
{
    qint64 gid = 0;
    QString zh_name;
    QString en_name;
    QString type;
    std::vector<BeautifyDataItem> items;
};

// One decoration placed on a member's video: where, on a video of what size.
struct QZUIROOM_API VideoDecorateStep
{
    qint64 gid = 0;
    qint64 id = 0;
    QPoint pos;
    QSize size;
};

// The model of the video decorations (stickers): fetches the catalogue
// through the decoration library, keeps the packages in the decoration
// folder (removing packages the catalogue no longer names), turns a
// dropped sticker into a step of the member under it, and publishes each
// member's steps in the class's consistent storage as "videoBeautify_<uid>";
// each client applies the entry of its own user to its camera picture
// through the room service, which keeps it pending while it cannot draw.
//
// Only entries written by the course's teacher or by the member named in
// the key count, and at most kMaxSteps steps of one are read. Package names
// come from the catalogue's addresses only when they are plain names.
//
// Threads: GUI thread. The list reply and the runtime's report arrive on
// other threads through named callback lists; they are copied and posted
// here (CallbackReceiver), never run where they were raised. The package
// folder's disk work (the manager's set-up, unpacking, pruning) runs on
// Qt's pool, and its outcome is applied here when it is done; the set-up
// job asks for the catalogue itself when the reply's receiver is already on.
class QZUIROOM_API ModelVideoDecorate : public RoomModelDelegate,
                                        public IDecorationManagerCallback,
                                        public IClassSink
{
    Q_OBJECT
public:
    static constexpr const char* kStorageKey = imora::classkey::TextOf(classrules::ClassKey::VideoBeautify);
    static constexpr const char* kAutoType = "110";
    static constexpr int kMaxSteps = 64;
    static constexpr int kDownloadTimeoutMs = 10000;

    explicit ModelVideoDecorate(const RoomContext* context);
    ~ModelVideoDecorate() override;

    void InitModel() override;
    void UnInitModel() override {}
    void RegisterObserver() override;
    void UnRegisterObserver() override;

    const std::vector<BeautifyDataGroup>& GetDecorateDataGroupVec() const { return m_groups; }
    const std::map<USERID, std::vector<VideoDecorateStep>>& UserSteps() const { return m_userSteps; }
    const BeautifyDataItem& AutoItem() const { return m_autoItem; }
    bool IsPending() const { return m_pending; }
    QString PendingDecoration() const { return m_pendingDecoration; }
    int QueuedEntryCount() const { return static_cast<int>(m_queuedEntries.size()); }
    QString DecorationFolder() const { return m_folder; }
    // Disk jobs handed to the pool whose outcome is not applied yet.
    int DiskJobs() const { return m_diskJobs; }

    // IDecorationManagerCallback
    void OnDownloadStart(quint64) override {}
    void OnDownloadComplete(bool, quint64) override {}
    void OnCacheComplete(bool, quint64) override {}
    void OnResponseList(bool ok, QByteArray body) override;

    // IClassSink
    int OnConsistentStorageNotify(const ConsistentStorageNotify_S2C* record) override;
    int OnAddConsistentStorage(const AddConsistentStorage_S2C* record) override;
    int OnDelConsistentStorage(const DelConsistentStorage_S2C* record) override;

    void OnVDRunTimeCreated();
    void OnFaceSceneObjCreated() {}

    // The catalogue.
    static bool Response2Json(const QByteArray& body, QJsonObject& out);
    bool JsonParse(QJsonObject& reply);
    // Removes the package folders the catalogue no longer names (waits on
    // the disk: called on the pool in class).
    void DelUnUseDir();
    static void RemoveUnnamedPackages(const QString& folder, const QStringList& names);
    void DownloadZip();
    static QString ParseDecorateImgFromData(const QString& dataJsonPath);
    // Base name and suffix of the zip in the address; false when the base
    // name is no plain name (it becomes a folder name).
    static bool SplitZipName(const QString& zipUrl, QString* baseName, QString* suffix);

    // Placing and clearing.
    void DecorateItemMouseReleaseNotify(QMouseEvent* event, qint64 itemId, QString picture);
    bool IsMouseReleasePtInUserRect(QPoint globalPt, QWidget*& video, USERID& uid, IMediaManager*& media);
    bool FindMediaPlayerInfoByUID(QWidget*& video, IMediaManager*& media, USERID uid);
    bool DecorateItemUp(QPoint pt, USERID uid, qint64 itemId, QWidget* video, IMediaManager* media,
                        QString picture);
    static QPoint ReviseDecoratePt(QPoint pt, const QString& picture, const QRect& videoRect);
    QString GetDecorateImageById(qint64 itemId) const;
    void AddDecorate(USERID uid, QWidget* video, QPoint pt, qint64 itemId);
    void OnTeacherAddDecorate();
    void ClearVideoDecorate(USERID uid);
    void ClearAllUserVideoDecorate();
    // The steps as the stored decoration text.
    static QString StepsText(const std::vector<VideoDecorateStep>& steps);
    // Up to kMaxSteps steps of a stored text (elements that are no object
    // skipped), *total the array's size; false for a text that is no JSON
    // array.
    static bool ReadSteps(const QString& value, std::vector<VideoDecorateStep>* steps, int* total = nullptr);

    // Consistent storage.
    void ParseConsistentStorage(QString key, QString value);
    void InitStepStorage(const QList<room::StorageEntry>& entries);
    void InitUserStepStepStorage(USERID uid, QString& value);
    // Whether a "videoBeautify_<uid>" entry of that writer may count.
    bool IsAllowedWriter(const QString& key, quint64 writer) const;

public slots:
    void OnDownloadResponse(unsigned long requestId, bool ok, QString path, QVariant userData);
    void SlotClearUserVideoBeautify(quint64 uid);
    void OnAutoDecorateItemUp(QPoint pt, USERID uid, qint64 itemId);
    void SlotShowVideoBeautify();
    void SlotOpenVideo();

private:
    void QueryListWhenReady();
    QStringList PackageNames() const;
    // A package's unpacking is done: the item is downloaded.
    void ApplyUnpacked(qint64 id);
    // The entry the runtime could not draw, once more.
    void ApplyPending();
    void ApplyDownloaded(BeautifyDataItem& item);
    void PlaceWaitingAutoItem();
    QString PackageFolder(const BeautifyDataItem& item) const;
    bool IsLocalOnly() const;

    // The catalogue's query, asked for once the reply's receiver is on and
    // the manager is set up: by whichever of the interface thread and the
    // manager's set-up job sees the second of the two (the job asks from
    // its own thread, so the interface thread wakes no worker for it).
    struct ListQuery
    {
        std::mutex lock;
        std::u16string url;
        bool registered = false;
        bool managerReady = false;
        // The address, once to be asked for now (taken), else empty.
        std::u16string TakeIfReady();
    };

    std::vector<BeautifyDataGroup> m_groups;
    QString m_folder;
    const std::shared_ptr<ListQuery> m_listQuery = std::make_shared<ListQuery>();
    bool m_isStudent = false;
    std::map<USERID, std::vector<VideoDecorateStep>> m_userSteps;
    QString m_pendingDecoration;
    bool m_pending = false;
    bool m_runtimeCreated = false;
    int m_diskJobs = 0;
    QString m_teacherDecoration;
    BeautifyDataItem m_autoItem;
    // The camera's first frame asked for the automatic item before its
    // package was there (the catalogue and the downloads race the camera):
    // it is placed once the package is.
    bool m_autoWaiting = false;
    std::vector<std::pair<QString, QString>> m_queuedEntries;

    CallbackReceiver<ModelVideoDecorate, bool, QByteArray> m_listReceiver{
        decorations::kOnResponseList, this, &ModelVideoDecorate::OnResponseList};
    CallbackReceiver<ModelVideoDecorate> m_runtimeReceiver{
        "IServiceQZRoomInputAVDataCallback::OnVDRunTimeCreated", this,
        &ModelVideoDecorate::OnVDRunTimeCreated};
    CallbackReceiver<ModelVideoDecorate> m_faceSceneReceiver{
        "IServiceQZRoomInputAVDataCallback::OnFaceSceneObjCreated", this,
        &ModelVideoDecorate::OnFaceSceneObjCreated};
};

// The view of the video decorations: the sticker button in the caption's
// "room_mid_widget_container_decorate" (shown to teachers of rooms whose
// room type has bit 2) and the floating items window, shown below the
// button or, in the one-to-one room, in the middle of the room.
//
// Threads: GUI thread; ItemsLayout may be called from any thread (it only
// emits a signal).
class QZUIROOM_API ViewVideoDecorate : public RoomViewDelegate
{
    Q_OBJECT
public:
    explicit ViewVideoDecorate(const RoomContext* context);
    ~ViewVideoDecorate() override;

    void InitView() override;
    void UnInitView() override {}
    bool ItemsLayout(std::vector<BeautifyDataGroup>& groups);

    QPushButton* Button() const { return m_button; }
    // The items window, made on the first call after InitView.
    DecorateItemsWindow* ItemsWindow();
    // Where slotShowDecorateItems puts a window of that size below a button
    // whose top-left is at buttonGlobal.
    static QPoint BelowButton(const QPoint& buttonGlobal, const QSize& button, const QSize& window);

signals:
    void signalItemsLayout();

public slots:
    void slotShowDecorateItems();
    void OnAVSDKSwitching(ESDKSwitchMode mode, EAVSDKType type, unsigned long reason);
    void OnAVSDKSwitched(ESDKSwitchMode mode, EAVSDKType type, unsigned long reason);
    void slotItemsLayout();
    void slotDecorateItemMouseRelease(QMouseEvent* event, qint64 itemId, QString picture);

private:
    ModelVideoDecorate* Model() const;

    QPushButton* m_button = nullptr;
    // A child of the room widget, which may go first.
    QPointer<DecorateItemsWindow> m_window;
    QWidget* m_container = nullptr;
    bool m_made = false;
};
