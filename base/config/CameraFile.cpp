#include "config/CameraFile.h"

#include "common/AppPaths.h"
#include "config/ConfigManager.h"
#include "device_files/CameraRecord.h"
#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "utils/DiskQueue.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace CameraFile {

bool Write(const SavedCamera& camera, Known known)
{
    using namespace device_files;
    if (camera.id == 0) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("no camera to save"));
        return false;
    }
    ConfigManager* config = ConfigManager::GetInstance();
    const QString path = config->GetLocalDevicePath(MEDIA_DEV_CAMERA);
    QJsonObject record;
    // As the disk writer will have it: a write still queued counts.
    QByteArray saved;
    if (diskqueue::Read(path, &saved)) {
        // A device file is a few hundred bytes; anything far larger is not one.
        saved.truncate(1 << 20);
        const QJsonDocument doc = jsontext::Parse(saved);
        if (doc.isObject()) {
            record = doc.object();
        } else {
            QZ_LOG(LogLevel::Warning, QStringLiteral("%1 is no JSON object: written afresh").arg(path));
        }
    }
    const QString onlyid = QString::fromLatin1(kCameraUniqueId);
    const bool same = !camera.onlyid.isEmpty() && record.value(onlyid).toString() == camera.onlyid;
    const auto keep = [&](const char* key, const QJsonValue& otherwise) {
        return same ? record.value(QLatin1String(key)) : otherwise;
    };
    const bool whole = known == Known::Everything;
    const QJsonValue hid = whole ? QJsonValue(QString::number(camera.hid)) : keep(kCameraEngineId, "0");
    const QJsonValue ver =
        whole ? QJsonValue(camera.verMirror != 0 ? kMirrored : 0) : keep(kCameraVerticalMirror, 0);
    const QJsonValue hor =
        whole ? QJsonValue(camera.horMirror != 0 ? kMirrored : 0) : keep(kCameraHorizontalMirror, 0);
    record.insert(QLatin1String(kCameraId), QString::number(camera.id));
    record.insert(QLatin1String(kCameraEngineId), hid.isUndefined() ? QJsonValue("0") : hid);
    record.insert(onlyid, camera.onlyid);
    record.insert(QLatin1String(kCameraName), camera.name);
    record.insert(QLatin1String(kCameraVerticalMirror), ver.isUndefined() ? QJsonValue(0) : ver);
    record.insert(QLatin1String(kCameraHorizontalMirror), hor.isUndefined() ? QJsonValue(0) : hor);
    AppPaths::EnsureDir(QFileInfo(path).absolutePath());
    // The writer logs a write that fails; the old file stays then.
    diskqueue::Replace(path, QJsonDocument(record).toJson(QJsonDocument::Compact));
    return true;
}

} // namespace CameraFile
