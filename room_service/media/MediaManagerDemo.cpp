#include "MediaManagerDemo.h"

#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "http/QZUploadLocalFile.h"
#include "log/LogManager.h"
#include "records/IQZUser.h"
#include "room/IAVDataBridge.h"

#include <QDate>
#include <QFile>
#include <algorithm>
#include <atomic>

namespace {

// The demo manager that registered the bridge's teacher-frame handler last.
std::atomic<const void*> g_teacherHandlerOwner{nullptr};

int Clamp(int value)
{
    return value > 255 ? 255 : (value <= 0 ? 0 : value);
}

QString Setting(const char* key)
{
    QString value;
    IniManager::GetConfigIniValue(QLatin1String(key), QString(), value);
    return value;
}

} // namespace

// ---------------------------------------------------------------- the demos' pictures

DemoVideo::DemoVideo(const MediaVideoParts& parts, IRoomMediaAudio& audio, std::function<void()> started)
    : MediaVideo(parts), m_audio(audio), m_started(std::move(started))
{
}

void DemoVideo::PublishVideo(bool)
{
    MediaVideo::PublishVideo(false);
}

void DemoVideo::SubscribeVideo(USERID uid, QZWindowHandle hWnd, bool)
{
    MediaVideo::SubscribeVideo(uid, hWnd, false);
}

void DemoVideo::StartVideo(bool)
{
    MediaVideo::PublishVideo(false);
    MediaVideo::StartVideo(false);
    // The microphone as the demo fixed it.
    m_audio.StartAudio(false, false);
    if (m_started) {
        m_started();
    }
}

// ---------------------------------------------------------------- one-to-one demo

MediaManager1V1Demo::MediaManager1V1Demo(const IQZUser* user, const IQZCourse* course, QObject* parent)
    : MediaManager1V1(user, course, parent), m_frameGuard(std::make_shared<FrameGuard>())
{
    m_frameGuard->self = this;
    // The demo's microphone stays on and unpublished; each camera start
    // listens to the teacher's frames.
    Audio().FixStart(true);
    std::weak_ptr<FrameGuard> weak = m_frameGuard;
    UseVideo(std::make_unique<DemoVideo>(VideoParts(), Audio(), [weak] {
        auto guard = weak.lock();
        if (!guard) {
            return;
        }
        const void* owner = nullptr;
        {
            std::shared_lock<std::shared_mutex> lock(guard->lock);
            owner = guard->self;
        }
        // Outside the guard's lock: a frame's notify holds the bridge's lock
        // while it takes the guard's.
        if (owner != nullptr) {
            ListenToTeacherFrames(weak, owner);
        }
    }));
    m_uploader = new QZUploadLocalFile(this);
    QObject::connect(
        m_uploader, &QZUploadLocalFile::emitUploadRes, this,
        [this](const bool res, const QString url, const QString ext) { slotsUploadRes(res, url, ext); });
}

MediaManager1V1Demo::~MediaManager1V1Demo()
{
    // The steps stop while the demo's part stands (see MediaManagerTest).
    MediaManager1V1Demo::UninitQZRoom();
    {
        // A frame being handled finishes first; none reaches this manager after.
        std::unique_lock<std::shared_mutex> guard(m_frameGuard->lock);
        m_frameGuard->self = nullptr;
    }
    const void* self = this;
    if (g_teacherHandlerOwner.compare_exchange_strong(self, nullptr)) {
        if (auto bridge = IAVDataBridge::instance()) {
            bridge->setTeacherVideoDataCallback(nullptr);
        }
    }
    if (m_uploader != nullptr) {
        m_uploader->StopUploadThread();
    }
}

void MediaManager1V1Demo::ListenToTeacherFrames(const std::weak_ptr<FrameGuard>& weak, const void* owner)
{
    if (auto bridge = IAVDataBridge::instance()) {
        bridge->setTeacherVideoDataCallback(
            [weak](unsigned char* data, int sizeBytes, int width, int height) {
                auto guard = weak.lock();
                if (!guard) {
                    return;
                }
                std::shared_lock<std::shared_mutex> lock(guard->lock);
                if (guard->self != nullptr) {
                    guard->self->OnTeacherVideoFrame(data, sizeBytes, width, height);
                }
            });
        g_teacherHandlerOwner.store(owner);
    }
}

qint64 MediaManager1V1Demo::I420FrameBytes(int width, int height)
{
    if (width <= 0 || height <= 0) {
        return 0;
    }
    // Odd sizes round the chroma planes up.
    const qint64 chroma = qint64((width + 1) / 2) * ((height + 1) / 2);
    return qint64(width) * height + 2 * chroma;
}

QImage MediaManager1V1Demo::I420ToRgba(const unsigned char* data, int sizeBytes, int width, int height)
{
    const qint64 needed = I420FrameBytes(width, height);
    if (data == nullptr || needed == 0 || qint64(sizeBytes) < needed) {
        return QImage();
    }
    QImage image(width, height, QImage::Format_RGBA8888);
    if (image.isNull()) {
        return image;
    }
    const qint64 lumaBytes = qint64(width) * height;
    const int chromaStride = (width + 1) / 2;
    const qint64 chromaBytes = qint64(chromaStride) * ((height + 1) / 2);
    const unsigned char* uPlane = data + lumaBytes;
    const unsigned char* vPlane = uPlane + chromaBytes;
    for (int i = 0; i < height; ++i) {
        uchar* row = image.scanLine(i);
        const unsigned char* luma = data + qint64(width) * i;
        const qint64 chromaRow = qint64(chromaStride) * (i / 2);
        for (int j = 0; j < width; ++j) {
            const int y = luma[j];
            const int u = uPlane[chromaRow + j / 2];
            const int v = vPlane[chromaRow + j / 2];
            const int c = y - 16;
            const int d = u - 128;
            const int e = v - 128;
            row[4 * j] = uchar(Clamp((298 * c + 409 * e + 128) >> 8));
            row[4 * j + 1] = uchar(Clamp((298 * c - 100 * d - 208 * e + 128) >> 8));
            row[4 * j + 2] = uchar(Clamp((298 * c + 516 * d + 128) >> 8));
            row[4 * j + 3] = 255;
        }
    }
    return image;
}

void MediaManager1V1Demo::OnTeacherVideoFrame(unsigned char* data, int sizeBytes, int width, int height)
{
    if (m_uploader == nullptr || m_user == nullptr) {
        return;
    }
    const QImage picture = I420ToRgba(data, sizeBytes, width, height);
    if (picture.isNull()) {
        QZ_LOG_FN(QStringLiteral("MediaManager1V1Demo::OnTeacherVideoFrame"), LogLevel::Plain,
                  QStringLiteral("[Error] frame of %1 bytes refused for %2 x %3")
                      .arg(sizeBytes)
                      .arg(width)
                      .arg(height));
        return;
    }
    QString folder = QStringLiteral("temp_teacher");
    IniManager::GetSaveCourseImageDir(folder);
    const QString path = folder + QStringLiteral("/teacher_video.png");
    if (QFile::exists(path)) {
        QFile::remove(path);
    }
    if (!picture.save(path)) {
        return;
    }
    m_uploader->StartUploadThread();
    const QString name = QStringLiteral("%1_%2.png")
                             .arg(QDate::currentDate().toString(QStringLiteral("yyyyMMdd")))
                             .arg(quint64(m_user->GetRelId()));
    AccConfigInfo account;
    account.access_key_id = Setting("/DemoScreenshot/AccessKeyId");
    account.access_key_secret = Setting("/DemoScreenshot/AccessKeySecret");
    account.endpoint = Setting("/DemoScreenshot/Endpoint");
    account.bucket_name = Setting("/DemoScreenshot/Bucket");
    account.object_key = account.bucket_name + QStringLiteral("/prs/zod_screenshot/") + name;
    QZ_LOG_FN(QStringLiteral("MediaManager1V1Demo::OnTeacherVideoFrame"), LogLevel::Plain,
              QStringLiteral("oss_path:%1").arg(account.object_key));
    m_uploader->UploadLocalFile2(path, account, QString());
}

void MediaManager1V1Demo::slotsUploadRes(const bool& res, const QString& url, const QString&)
{
    QZ_LOG_FN(QStringLiteral("MediaManager1V1Demo::slotsUploadRes"), LogLevel::Plain,
              QStringLiteral("res:%1,url:%2").arg(res ? 1 : 0).arg(url));
    if (res) {
        DataProvider::GetInstance()->SetScreenShotUrl(url);
    }
}

// ---------------------------------------------------------------- many-students demo

MediaManager1VMvDemo::MediaManager1VMvDemo(const IQZUser* user, const IQZCourse* course, QObject* parent)
    : MediaManager(user, course, parent)
{
    // The demo's microphone stays off.
    Audio().FixStart(false);
    UseVideo(std::make_unique<DemoVideo>(VideoParts(), Audio(), nullptr));
}
