/*
 * Keeps a list of devices, the system default and the saved choice in step with the page, the
 * observer and the service log. A new list enters through InitDevInfos, a new default through
 * SetDefaultDevInfo, a pick through slotsChanageDev and a stored choice through
 * slotsLoadLocalConfig. marked_in_front_ says whether the first list entry is the marked copy of
 * the default, so code that replaces the list has to keep it right. Page and observer may be null,
 * and their steps are then skipped.
 */
#include "DeviceManagers.h"
#include "DevicePages.h"
#include "config/ConfigManager.h"
#include "data/DataProvider.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"
#include "records/IQZUser.h"
#include "svc/SVCManager.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QTranslator>

using DevInfoInterface::AudioDevInfo;
using DevInfoInterface::MediaDevInfo;
using DevInfoInterface::MediaDevType;
using DevInfoInterface::VideoDevInfo;

const char* const MediaDeviceManager::kDefaultMarker = "(default)";

namespace {

// Base fields only: a derived record keeps its own extras.
void CopyBase(MediaDevInfo& to, const MediaDevInfo& from)
{
    to = from;
}

// "Mic" becomes "(default)Mic", or "Mic(default)" in a reversed layout. The caller checks for the
// marker first, since a second pass would add it again.
QString Marked(const QString& name)
{
    const QString marker = QLatin1String(MediaDeviceManager::kDefaultMarker);
    return ConfigManager::GetInstance()->IsReverse() ? name + marker : marker + name;
}

quint64 ToU64(const QString& text)
{
    // 0 stands for missing or malformed text, and slotsLoadLocalConfig takes a devid of 0 to mean
    // that nothing is stored.
    bool ok = false;
    const quint64 value = text.trimmed().toULongLong(&ok, 10);
    return ok ? value : 0;
}

} // namespace

MediaDeviceManager::MediaDeviceManager()
{
    camera_save_info_.type = DevInfoInterface::MDT_Camera;
    QString code = ConfigManager::GetInstance()->GetLang();
    if (code != QLatin1String("Cn") && code != QLatin1String("En")) {
        QZ_LOG(LogLevel::Info, QStringLiteral("no catalogue for language %1, using En").arg(code));
        code = QStringLiteral("En");
    }
    translator_ = new QTranslator(this);
    // The code is part of the resource name, which is why it was narrowed to Cn or En. A failed
    // load installs nothing, and captions may then show their keys.
    if (translator_->load(QStringLiteral(":/qm/res/lang/RoomSetting_%1.qm").arg(code))) {
        QCoreApplication::installTranslator(translator_);
    }
}

MediaDeviceManager::~MediaDeviceManager()
{
    // Taken off the application before it is deleted; for a translator that wasn't installed the
    // call has no effect.
    QCoreApplication::removeTranslator(translator_);
    delete translator_;
    translator_ = nullptr;
}

void MediaDeviceManager::AttachKindSignals() {}

void MediaDeviceManager::AttachPageSignals()
{
    if (device_widget_ == nullptr) {
        return;
    }
    // The connections are kept so that DetachPageSignals can undo just these. A second call
    // without a detach between would connect the slots twice, and one save signal would then save
    // twice.
    page_connections_ << connect(device_widget_, &DeviceParentWidget::emitClickTabCamera, this,
                                 &MediaDeviceManager::slotsClickTabCamera)
                      << connect(device_widget_, &DeviceParentWidget::emitSaveConfig, this,
                                 &MediaDeviceManager::slotsSaveConfig)
                      << connect(device_widget_, &DeviceParentWidget::emitLoadLocalConfig, this,
                                 &MediaDeviceManager::slotsLoadLocalConfig);
}

void MediaDeviceManager::DetachPageSignals()
{
    for (const QMetaObject::Connection& c : qAsConst(page_connections_)) {
        disconnect(c);
    }
    page_connections_.clear();
}

void MediaDeviceManager::RefreshPage()
{
    if (device_widget_ == nullptr || dev_infos_.isEmpty()) {
        return;
    }
    device_widget_->UpdateAllDevInfo(dev_infos_);
    // With nothing saved, the default is selected. The cast gives both branches one type, so a
    // reference is passed and no copy is made.
    device_widget_->SelectDevice(audio_save_info_.name.isEmpty()
                                     ? defaultsystem_media_dev_info_
                                     : static_cast<const MediaDevInfo&>(audio_save_info_));
}

void MediaDeviceManager::InitDevInfos(QList<MediaDevInfo> devices)
{
    dev_infos_ = devices;
    // The new list has no marked entry yet. With the flag left true, SetDefaultDevInfo would drop
    // the first real device as if it were the marked one.
    marked_in_front_ = false;
    if (device_widget_ != nullptr) {
        device_widget_->UpdateAllDevInfo(devices);
    }
    // Runs after the page was refilled, because refilling clears the box and with it the default
    // entry that this call may put in front.
    ReInitDevice(devices);
}

// Settles info against the list, puts it marked at the front, moves the saved choice if that
// follows the default or is gone, and shows the result on the page. With A and B listed and B the
// default, dev_infos_ becomes (default)B, A, B: B stays under its own name too, so it can still be
// picked as a fixed choice. info comes by value because it is rewritten on the way.
void MediaDeviceManager::SetDefaultDevInfo(MediaDevInfo info)
{
    const char* fn = "MediaDeviceManager::SetDefaultDevInfo";
    QZ_LOG_FN(QLatin1String(fn), LogLevel::Info,
              QStringLiteral("SetDefaultDevInfo begin dev_type:%1 ,name:%2,guid:%3,dev_hid:%4")
                  .arg(int(info.type))
                  .arg(info.name, info.onlyid)
                  .arg(info.devhid));
    // Only the entry an earlier call put in front goes: a listed device
    // whose own name holds the marker stays.
    if (marked_in_front_ && !dev_infos_.isEmpty()) {
        dev_infos_.removeFirst();
        marked_in_front_ = false;
    }
    // Without a name the onlyid decides and the listed entry supplies the rest. With a name, the
    // listed entry takes over when the onlyid agrees but the devhid doesn't.
    if (info.name.isEmpty()) {
        for (const MediaDevInfo& entry : qAsConst(dev_infos_)) {
            if (entry.onlyid == info.onlyid) {
                info = entry;
                break;
            }
        }
    } else {
        for (const MediaDevInfo& entry : qAsConst(dev_infos_)) {
            if (entry.onlyid == info.onlyid && entry.devhid != info.devhid) {
                info = entry;
                break;
            }
        }
    }
    // ReInitDevice hands back a default whose name is marked already, so the marker is added just
    // when it is missing.
    if (!info.name.isEmpty() && !info.name.contains(QLatin1String(kDefaultMarker))) {
        info.name = Marked(info.name);
    }
    // Without a name there is nothing to list; the default record, the saved choice and the page
    // stay as they were.
    if (info.name.isEmpty()) {
        return;
    }
    info.isDefault = 1;
    dev_infos_.prepend(info);
    marked_in_front_ = true;
    defaultsystem_media_dev_info_ = info;
    defaultsystem_media_dev_info_.isDefault = 1;
    const MediaDevInfo& d = defaultsystem_media_dev_info_;
    QZ_LOG_FN(QLatin1String(fn), LogLevel::Info,
              QStringLiteral("SetDefaultDevInfo end dev_type:%1 ,name:%2,guid:%3,devhid:%4")
                  .arg(int(d.type))
                  .arg(d.name, d.onlyid)
                  .arg(d.devhid));
    const auto saved = [this, fn](const char* tag) {
        QZ_LOG_FN(QLatin1String(fn), LogLevel::Info,
                  QStringLiteral("SetDefaultDevInfo %1 is_default:%2 ,name:%3,guid:%4,devhid:%5")
                      .arg(QLatin1String(tag))
                      .arg(audio_save_info_.isDefault)
                      .arg(audio_save_info_.name, audio_save_info_.onlyid)
                      .arg(audio_save_info_.devhid));
    };
    saved("audio_save_info_");
    // A saved name that has left the list gives way to the default. That covers a saved (default)A
    // after the default moved to (default)B. CopyBase brings isDefault = 1 along, so the branch
    // below then tells the observer.
    if (!audio_save_info_.name.isEmpty()) {
        bool listed = false;
        for (const MediaDevInfo& entry : qAsConst(dev_infos_)) {
            listed = listed || entry.name == audio_save_info_.name;
        }
        if (!listed) {
            CopyBase(audio_save_info_, defaultsystem_media_dev_info_);
        }
    }
    saved("audio_save_info_2222");
    // Nothing is saved yet, or the choice follows the default: take the default over and have the
    // observer switch to it. A fixed choice, with isDefault 0, is left alone and the observer
    // isn't called.
    if ((audio_save_info_.name.isEmpty() && audio_save_info_.onlyid.isEmpty()) ||
        audio_save_info_.isDefault != 0) {
        CopyBase(audio_save_info_, defaultsystem_media_dev_info_);
        if (dev_detect_obser_ != nullptr) {
            dev_detect_obser_->OnChangeMediaDev(defaultsystem_media_dev_info_);
        }
        ReportDevice(1, defaultsystem_media_dev_info_);
    }
    saved("audio_save_info_33333");
    if (device_widget_ != nullptr) {
        // This selects the front entry on the page, so a fixed choice has to be selected again
        // below.
        device_widget_->SetDefaultDevice(defaultsystem_media_dev_info_);
        device_widget_->ResetAutoAdjust(false);
        if (audio_save_info_.isDefault == 0) {
            device_widget_->SelectDevice(audio_save_info_);
        }
    }
}

// Decides by onlyid whether the default goes back in front of a fresh list. If the saved choice is
// listed, a default with a name is enough; if it isn't, the default device must be listed itself.
// When neither is there, the list stays unmarked and the saved record unchanged.
void MediaDeviceManager::ReInitDevice(QList<MediaDevInfo> devices)
{
    const char* fn = "MediaDeviceManager::ReInitDevice";
    bool found = false;
    for (const MediaDevInfo& d : qAsConst(devices)) {
        found = found || d.onlyid == audio_save_info_.onlyid;
    }
    QZ_LOG_FN(QLatin1String(fn), LogLevel::Info,
              QStringLiteral("InitDevInfos audio_save_info_  name:%1 is_default:%2 is_find:%3")
                  .arg(audio_save_info_.name)
                  .arg(audio_save_info_.isDefault ? 1 : 0)
                  .arg(found ? 1 : 0));
    QZ_LOG_FN(QLatin1String(fn), LogLevel::Info,
              QStringLiteral("InitDevInfos defaultsystem_media_dev_info_ name:%1 is_default:%2 is_find:%3")
                  .arg(defaultsystem_media_dev_info_.name)
                  .arg(defaultsystem_media_dev_info_.isDefault ? 1 : 0)
                  .arg(found ? 1 : 0));
    if (found) {
        if (!defaultsystem_media_dev_info_.name.isEmpty()) {
            // SetDefaultDevInfo works on dev_infos_ and not on devices, so the caller must have
            // stored the list there first.
            SetDefaultDevInfo(defaultsystem_media_dev_info_);
        }
    } else {
        bool found2 = false;
        for (const MediaDevInfo& d : qAsConst(devices)) {
            found2 = found2 || d.onlyid == defaultsystem_media_dev_info_.onlyid;
        }
        QZ_LOG_FN(
            QLatin1String(fn), LogLevel::Info,
            QStringLiteral("InitDevInfos defaultsystem_media_dev_info_ name:%1 is_default:%2 is_find2:%3")
                .arg(defaultsystem_media_dev_info_.name)
                .arg(defaultsystem_media_dev_info_.isDefault ? 1 : 0)
                .arg(found2 ? 1 : 0));
        if (found2 && !defaultsystem_media_dev_info_.name.isEmpty()) {
            SetDefaultDevInfo(defaultsystem_media_dev_info_);
        }
    }
    for (const MediaDevInfo& d : qAsConst(devices)) {
        ReportDevice(2, d);
    }
}

void MediaDeviceManager::OnCameraOpenRes(const bool&) {}

void MediaDeviceManager::OnRestoreLocalVideo() {}

// The text isn't read: a camera that came and one that went both call for a fresh list.
void MediaDeviceManager::OnUpdateLocalDevice(QString)
{
    if (dev_detect_obser_ != nullptr) {
        dev_detect_obser_->OnRefreshLocalCameraList();
    }
}

// Makes the first entry of that name the saved choice. The marked entry has a name of its own and
// isDefault = 1, so picking it makes the choice follow the system default, while a plain name
// takes over that entry's own flag. Without an observer the pick isn't stored either.
void MediaDeviceManager::slotsChanageDev(QString name)
{
    const char* fn = "MediaDeviceManager::slotsChanageDev";
    QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("start"));
    if (dev_detect_obser_ == nullptr) {
        return;
    }
    for (const MediaDevInfo& entry : qAsConst(dev_infos_)) {
        if (entry.name != name) {
            continue;
        }
        CopyBase(audio_save_info_, entry);
        QZ_LOG_FN(QLatin1String(fn), LogLevel::Info,
                  QStringLiteral("slotsChanageDev:name:%1,is_default:%2")
                      .arg(audio_save_info_.name)
                      .arg(audio_save_info_.isDefault ? 1 : 0));
        dev_detect_obser_->OnChangeMediaDev(audio_save_info_);
        if (device_widget_ != nullptr) {
            // A newly picked device starts without automatic volume. This comes before the report,
            // whose text is read from the saved record at that moment.
            device_widget_->ResetAutoAdjust(false);
        }
        ReportDevice(0, audio_save_info_);
        break;
    }
    QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("end"));
}

void MediaDeviceManager::slotsClickTabCamera() {}

void MediaDeviceManager::slotsSaveConfig()
{
    QZ_LOG(LogLevel::Info, QStringLiteral("start"));
    // save_json_ is written as it stands; it isn't filled here, so it must be up to date before
    // the page asks to save.
    const QString text = QString::fromUtf8(QJsonDocument(save_json_).toJson(QJsonDocument::Compact));
    ConfigManager::GetInstance()->SaveDeviceInfoToLocal(local_path_, text);
    QZ_LOG(LogLevel::Info, QStringLiteral("end"));
}

// Reads the stored fields into the saved record, matches them to the present list by name, or by
// onlyid when no name was stored, and applies the result through OnLoadDevInfo. The list must be
// filled beforehand: with dev_infos_ empty the record is read but nothing is applied.
void MediaDeviceManager::slotsLoadLocalConfig()
{
    const char* fn = "MediaDeviceManager::slotsLoadLocalConfig";
    QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("start"));
    const quint64 devid = ToU64(local_map_.value(QStringLiteral("devid")));
    // A missing key gives an empty text and so 0; the saved record then stays as it is.
    if (devid == 0) {
        return;
    }
    audio_save_info_.devid = devid;
    audio_save_info_.devhid = ToU64(local_map_.value(QStringLiteral("devhid")));
    audio_save_info_.name = local_map_.value(QStringLiteral("name"));
    audio_save_info_.onlyid = local_map_.value(QStringLiteral("onlyid"));
    audio_save_info_.autoUpdateVolume =
        local_map_.value(QStringLiteral("auto_update_volume")).toInt() != 0 ? 1 : 0;
    audio_save_info_.isDefault = local_map_.value(QStringLiteral("is_default")).toInt() != 0 ? 1 : 0;
    bool found = false;
    const bool byGuid = audio_save_info_.name.isEmpty();
    for (MediaDevInfo& entry : dev_infos_) {
        const bool match =
            byGuid ? entry.onlyid == audio_save_info_.onlyid : entry.name == audio_save_info_.name;
        if (!match) {
            continue;
        }
        found = true;
        // Where the stored devhid differs, the listed entry's fields replace the stored ones. The
        // stored isDefault is written into the entry first, or CopyBase would lose it.
        if (entry.devhid != audio_save_info_.devhid) {
            entry.isDefault = audio_save_info_.isDefault;
            CopyBase(audio_save_info_, entry);
            QZ_LOG_FN(QLatin1String(fn), LogLevel::Info,
                      QStringLiteral("%1 name:%2，is_default:%3")
                          .arg(byGuid ? QStringLiteral("audio_save_info_is name empty")
                                      : QStringLiteral("audio_save_info_is name no empty"))
                          .arg(audio_save_info_.name)
                          .arg(audio_save_info_.isDefault ? 1 : 0));
        }
        break;
    }
    QZ_LOG_FN(QLatin1String(fn), LogLevel::Info,
              QStringLiteral("name:%1，is_default:%2")
                  .arg(audio_save_info_.name)
                  .arg(audio_save_info_.isDefault ? 1 : 0));
    if (found) {
        // Passes the AudioDevInfo itself, so that the microphone page's dynamic_cast can still
        // read autoUpdateVolume.
        OnLoadDevInfo(audio_save_info_);
    } else if (!dev_infos_.isEmpty()) {
        // The stored device isn't listed, so the first entry stands in, which is the marked
        // default when there is one. A stored "(default)A" isn't found once B is the default, and
        // the choice moves to (default)B.
        CopyBase(audio_save_info_, dev_infos_.first());
        audio_save_info_.isDefault = 1;
        OnLoadDevInfo(dev_infos_.first());
    }
    QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("end"));
}

// Applies info if a device of that name is listed; otherwise just the log lines are written.
void MediaDeviceManager::OnLoadDevInfo(const MediaDevInfo& info)
{
    const char* fn = "MediaDeviceManager::OnLoadDevInfo";
    QZ_LOG_FN(QLatin1String(fn), LogLevel::Info,
              QStringLiteral("start dev_info name:%1,dev_info id:%2").arg(info.name).arg(info.devhid));
    for (const MediaDevInfo& entry : qAsConst(dev_infos_)) {
        if (entry.name != info.name) {
            continue;
        }
        // ReInitDevice works from this record when the next list comes in.
        defaultsystem_media_dev_info_ = info;
        if (dev_detect_obser_ != nullptr) {
            // The observer gets the listed entry, while the page gets the caller's record, which
            // may carry more than the base fields.
            dev_detect_obser_->OnChangeMediaDev(entry);
        }
        if (device_widget_ != nullptr) {
            device_widget_->ShowLoadedDevice(info);
        }
        ReportDevice(3, info);
        break;
    }
    QZ_LOG_FN(QLatin1String(fn), LogLevel::Info, QStringLiteral("end"));
}

void MediaDeviceManager::SetVolume(const int& volume)
{
    if (device_widget_ != nullptr) {
        device_widget_->SetVolume(qBound(0, volume, 100));
    }
}

// Gives the first bar count whose step reaches the level, with 100 / 9 cut to 11 per bar. 0 and
// below give 0, 1 to 11 give 1, 12 gives 2 and 50 gives 5, as 55 is the first multiple not below
// it. The nine steps end at 99, so 100 falls out of the loop and gets 9 as well.
int MediaDeviceManager::BarsForLevel(int level)
{
    constexpr int kBars = 10;
    constexpr int kStep = 100 / (kBars - 1);
    for (int i = 0; i < kBars; ++i) {
        if (level <= i * kStep) {
            return i;
        }
    }
    return kBars - 1;
}

void MediaDeviceManager::SetLevel(const int& level)
{
    if (device_widget_ != nullptr) {
        device_widget_->SetLevel(BarsForLevel(level));
    }
}

// The caller gives action and type; the device fields come from the saved record of that kind, so
// that record has to be updated before a report. A type other than these three yields the action
// alone.
QString MediaDeviceManager::ReportText(int action, MediaDevType type) const
{
    QJsonObject record;
    record.insert(QStringLiteral("action"), action);
    if (type == DevInfoInterface::MDT_Mic || type == DevInfoInterface::MDT_Speaker) {
        const AudioDevInfo& a = audio_save_info_;
        // Ids go out as text: a JSON number is often read as a double, which loses digits of a
        // 64-bit value above 2^53.
        record.insert(QStringLiteral("id"), QString::number(a.devid));
        record.insert(QStringLiteral("hid"), QString::number(a.devhid));
        record.insert(QStringLiteral("name"), a.name);
        record.insert(QStringLiteral("onlyid"), a.onlyid);
        if (type == DevInfoInterface::MDT_Mic) {
            record.insert(QStringLiteral("auto_update_volume"), a.autoUpdateVolume);
        }
        record.insert(QStringLiteral("is_default"), a.isDefault != 0 ? 1 : 0);
    } else if (type == DevInfoInterface::MDT_Camera) {
        const VideoDevInfo& v = camera_save_info_;
        record.insert(QStringLiteral("id"), QString::number(v.devid));
        record.insert(QStringLiteral("hid"), QString::number(v.devhid));
        record.insert(QStringLiteral("name"), v.name);
        record.insert(QStringLiteral("onlyid"), v.onlyid);
        record.insert(QStringLiteral("ver_mirror"), v.verMirror);
        record.insert(QStringLiteral("hor_mirror"), v.horMirror);
    }
    return QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact));
}

// info supplies just the type. The text goes into reports_ first, which keeps the latest 64, so it
// is there even when no user or course is set and nothing reaches the service log.
void MediaDeviceManager::ReportDevice(const int& action, const MediaDevInfo& info)
{
    const QString text = ReportText(action, info.type);
    reports_ << text;
    while (reports_.size() > 64) {
        reports_.removeFirst();
    }
    const IQZUser* user = DataProvider::GetInstance()->GetQZUser();
    const QSharedPointer<IQZCourse> course = DataProvider::GetInstance()->getCurrentCourse();
    if (user == nullptr || !course) {
        return;
    }
    SVCManager::GetInstance()->InsertLog(71, int(info.type), user->GetUID(), 0, course->GetId(),
                                         course->GetCourseStyle(), 2, 0, text);
}
