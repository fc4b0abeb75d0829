#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "room_ui/QZPMedia.h"
#include "room_ui/RoomBridge.h"
#include "room_ui/RoomNetTasks.h"
#include "room_ui/TokoAssist.h"
#include "urls/QZUrlManager.h"
#include "utils/FileNames.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Integers come as numbers or decimal texts, texts as strings; null and
// other kinds read as empty or 0.
QString Text(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

qint32 Int(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (value.isDouble()) {
        return value.toInt();
    }
    bool ok = false;
    const int parsed = value.toString().trimmed().toInt(&ok);
    return ok ? parsed : 0;
}

// The reply's list when it is an object with "result" 0 and the array.
bool ReplyList(const QByteArray& body, const char* key, QJsonArray& list)
{
    const QJsonDocument doc = jsontext::Parse(body);
    if (!doc.isObject()) {
        return false;
    }
    const QJsonObject object = doc.object();
    if (!object.contains(QLatin1String("result")) || Int(object, "result") != 0 ||
        !object.value(QLatin1String(key)).isArray()) {
        return false;
    }
    list = object.value(QLatin1String(key)).toArray();
    return true;
}

} // namespace

ModelTokoAssistFileDownload::ModelTokoAssistFileDownload(const RoomContext* context)
    : RoomModelDelegate(context)
{
}

ModelTokoAssistFileDownload::~ModelTokoAssistFileDownload() = default;

void ModelTokoAssistFileDownload::InitModel()
{
    CreateQZPDonloadDir();
    InitModelQueryTokoAssist();
    connect(this, &ModelTokoAssistFileDownload::signalUpdateTokoAssistData, RoomBridge::GetInstance(),
            &RoomBridge::signalUpdateTokoAssistData, Qt::DirectConnection);
}

void ModelTokoAssistFileDownload::CreateQZPDonloadDir()
{
    m_folder = QZPDownloadFolder();
    QDir().mkpath(m_folder);
}

void ModelTokoAssistFileDownload::GetDetailCourseType(QString&) {}

void ModelTokoAssistFileDownload::InitModelQueryTokoAssist()
{
    QString courseType;
    GetDetailCourseType(courseType);
    QString url;
    QZUrlManager::GetInstance()->GetQueryTokoAssistClassifyInfoUrl(courseType, url);
    if (url.isEmpty()) {
        return;
    }
    m_netTask = new TokoAssistNetTask(this);
    connect(m_netTask, &TokoAssistNetTask::signalNetTaskComplete, this,
            &ModelTokoAssistFileDownload::slotQueryTokoAsssitInfosFinished);
    connect(m_netTask, &TokoAssistNetTask::signalDownloadComplete, this,
            &ModelTokoAssistFileDownload::slotDownloadFileFinished);
    m_netTask->QueryClassifyInfo(url);
}

void ModelTokoAssistFileDownload::slotQueryTokoAsssitInfosFinished(unsigned long kind, int error,
                                                                   QByteArray body, QVariant)
{
    if (kind == kClassifyTask && error == 0) {
        ParseClassifyInfos(body);
        RequestAssistCommand();
    } else if (kind == kOptionTask) {
        ParseOptionInfos(body);
    }
}

void ModelTokoAssistFileDownload::ParseClassifyInfos(const QByteArray& body)
{
    QJsonArray list;
    if (!ReplyList(body, "classify_info_list", list)) {
        QZ_LOG(LogLevel::Warning,
               QStringLiteral("assist classifies refused: %1").arg(QString::fromUtf8(body.left(256))));
        return;
    }
    for (const QJsonValue& entry : list) {
        const QJsonObject object = entry.toObject();
        toko_assist_classify_s classify;
        classify.id = Text(object, "id");
        classify.name_en = Text(object, "name_en");
        classify.name_cn = Text(object, "name_cn");
        m_catalogue.append(classify);
    }
}

void ModelTokoAssistFileDownload::ParseOptionInfos(const QByteArray& body)
{
    QJsonArray list;
    if (!ReplyList(body, "option_info_list", list)) {
        QZ_LOG(LogLevel::Warning,
               QStringLiteral("assist options refused: %1").arg(QString::fromUtf8(body.left(256))));
        return;
    }
    int target = -1;
    for (const QJsonValue& entry : list) {
        const QJsonObject object = entry.toObject();
        toko_assist_command_s option;
        option.id = Text(object, "id");
        option.classify_id = Text(object, "classify_id");
        option.name_en = Text(object, "name_en");
        option.name_cn = Text(object, "name_cn");
        option.win_width = Int(object, "win_width");
        option.win_height = Int(object, "win_height");
        option.position_x = Int(object, "position_x");
        option.position_y = Int(object, "position_y");
        option.icon = Text(object, "icon");
        option.video = Text(object, "video");
        option.time = Text(object, "time");
        option.video_md5 = Text(object, "video_md5");
        m_queue << option.icon << option.video;
        for (int i = 0; target < 0 && i < m_catalogue.size(); ++i) {
            if (m_catalogue[i].id == option.classify_id) {
                target = i;
            }
        }
        if (target >= 0) {
            m_catalogue[target].options.append(option);
        }
    }
    if (target >= 0) {
        m_catalogue[target].loaded = true;
        RequestAssistCommand();
    } else if (list.isEmpty()) {
        for (toko_assist_classify_s& classify : m_catalogue) {
            if (!classify.loaded) {
                classify.loaded = true;
                break;
            }
        }
        RequestAssistCommand();
    } else {
        QZ_LOG(LogLevel::Warning, QStringLiteral("assist options match no classify"));
    }
}

void ModelTokoAssistFileDownload::RequestAssistCommand()
{
    if (m_catalogue.isEmpty()) {
        return;
    }
    for (const toko_assist_classify_s& classify : m_catalogue) {
        if (classify.loaded) {
            continue;
        }
        QString url;
        QZUrlManager::GetInstance()->GetQueryTokoAssistOptionInfoUrl(classify.id, url);
        if (url.isEmpty()) {
            return;
        }
        if (m_netTask) {
            ++m_optionQueries;
            m_netTask->QueryOptionInfo(url);
        }
        return;
    }
    emit signalUpdateTokoAssistData(&m_catalogue);
    RequestAssistCommandFile();
}

QString ModelTokoAssistFileDownload::LocalNameFor(const QString& address) const
{
    const QString segment = PlainFileNameOf(address);
    for (const toko_assist_classify_s& classify : m_catalogue) {
        for (const toko_assist_command_s& option : classify.options) {
            if (!option.video.isEmpty() && PlainFileNameOf(option.video) == segment) {
                return tokoassist::LocalVideoName(option);
            }
        }
    }
    return segment;
}

void ModelTokoAssistFileDownload::RequestAssistCommandFile()
{
    while (!m_queue.isEmpty()) {
        const QString& address = m_queue.first();
        if (!address.isEmpty() && !address.startsWith(QLatin1String("http://")) &&
            !address.startsWith(QLatin1String("https://"))) {
            // The downloader drops such an address without a reply: the
            // rest of the queue would wait for it for good.
            QZ_LOG(LogLevel::Warning,
                   QStringLiteral("assist file skipped, not an http(s) address: %1").arg(address.left(256)));
            m_queue.removeFirst();
            continue;
        }
        m_currentName = LocalNameFor(m_queue.first());
        if (m_currentName.isEmpty()) {
            // Decoded, the name would leave the folder or name none.
            QZ_LOG(LogLevel::Warning,
                   QStringLiteral("assist file skipped, no plain name: %1").arg(m_queue.first().left(256)));
            m_queue.removeFirst();
            continue;
        }
        m_currentPath = m_folder + QLatin1Char('/') + m_currentName;
        if (!QFileInfo::exists(m_currentPath)) {
            break;
        }
        m_queue.removeFirst();
    }
    if (m_queue.isEmpty()) {
        m_currentName.clear();
        m_currentPath.clear();
        emit downloadsFinished();
        return;
    }
    if (m_netTask) {
        m_netTask->DownloadFile(m_queue.first(), m_currentPath, int(kDownloadTask));
    }
}

void ModelTokoAssistFileDownload::slotDownloadFileFinished(unsigned long kind, bool ok, QString path,
                                                           QVariant)
{
    if (kind != kDownloadTask || m_queue.isEmpty()) {
        return;
    }
    if (!ok) {
        // One failure does not keep the rest of the materials away.
        QZ_LOG(LogLevel::Warning,
               QStringLiteral("assist file download failed: %1 -> %2").arg(m_queue.first().left(256), path));
        QFile::remove(m_currentPath);
    }
    m_queue.removeFirst();
    RequestAssistCommandFile();
}
