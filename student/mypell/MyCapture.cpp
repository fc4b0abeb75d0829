/*
 * Turns a picked image file or a camera shot into an avatar upload. Both ways meet in
 * WriteAndUpload, which writes the scratch file, has UploadPicture post it and keeps the picture
 * in m_pending. The reply runs through OnNetworkResponse to onGetUploadPictureResponse, which
 * hands the pending picture out or drops it and then reports the end of the upload. The camera
 * objects exist only after StartCamera, so the slots that use them check for null first.
 */
#include "MyCapture.h"

#include "http/NetworkManager.h"
#include "log/LogManager.h"
#include "student/MainUIStudentBridge.h"
#include "urls/StudentUrlManager.h"
#include "widgets/RoomBox.h"

#include "json/JsonHelper.h"
#include <QCamera>
#include <QCameraImageCapture>
#include <QCameraViewfinder>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const int kToastMs = 3000;

// One chooser shared by all MyCapture objects, created on first use. While it is empty it tests as
// false and OpenPictureFile shows the real dialog.
MyCapture::FileChooser& Chooser()
{
    static MyCapture::FileChooser chooser;
    return chooser;
}

} // namespace

// The parent argument is not used: this is a top-level window that no Qt parent deletes, so its
// creator has to release it.
MyCapture::MyCapture(QWidget* /*parent*/) : QWidget(nullptr)
{
    setObjectName(QStringLiteral("MyCapture"));
    resize(600, 400);
    m_viewfinder = new QCameraViewfinder(this);
    m_captureButton = new QPushButton(tr("#TAKE_PHOTOS"), this);
    m_saveButton = new QPushButton(tr("#CERTAIN_TEXT"), this);
    m_exitButton = new QPushButton(tr("#EXIT_TEXT"), this);
    m_preview = new QLabel(this);
    m_preview->setFixedSize(90, 90);
    // Scales for display only. The label keeps the pixmap at full size, and saveBtnResponded
    // uploads that one.
    m_preview->setScaledContents(true);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_viewfinder);
    auto* side = new QVBoxLayout;
    side->addWidget(m_preview);
    side->addStretch();
    side->addWidget(m_captureButton);
    side->addWidget(m_saveButton);
    side->addWidget(m_exitButton);
    layout->addLayout(side);
    connect(m_captureButton, &QPushButton::clicked, this, &MyCapture::captureBtnResponded);
    connect(m_saveButton, &QPushButton::clicked, this, &MyCapture::saveBtnResponded);
    connect(m_exitButton, &QPushButton::clicked, this, &MyCapture::exitBtnResponded);
}

// m_scratch removes its folder and the file in it here, so a path taken from ScratchFolder ends
// with the object.
MyCapture::~MyCapture() = default;

void MyCapture::SetFileChooserForTests(FileChooser chooser)
{
    Chooser() = std::move(chooser);
}

QRect MyCapture::CentredSquare(const QSize& size)
{
    const int w = size.width();
    const int h = size.height();
    // The longer side loses the same amount at both ends: 640 by 480 gives (80, 0, 480, 480), and
    // 300 by 500 gives (0, 100, 300, 300).
    if (w >= h) {
        return QRect((w - h) / 2, 0, h, h);
    }
    return QRect(0, (h - w) / 2, w, w);
}

QString MyCapture::ScratchName(const QString& chosen, QByteArray* format)
{
    // The text after the last dot decides both results: "/pics/me.jpg" gives "a.jpg" and JPG,
    // "/pics/me.png" gives "a.png" and PNG.
    const QString extension = chosen.split(QLatin1Char('.')).last();
    *format = extension == QLatin1String("jpg") ? QByteArray("JPG") : QByteArray("PNG");
    return QStringLiteral("a.") + extension;
}

void MyCapture::StartCamera()
{
    // The camera service is opened only for the camera window: the file
    // entry never needs it.
    if (m_camera == nullptr) {
        // Created once and owned by this object. Later calls reuse both, so the signal is not
        // connected twice and the camera can start again after the exit button stopped it.
        m_camera = new QCamera(this);
        m_imageCapture = new QCameraImageCapture(m_camera, this);
        connect(m_imageCapture, &QCameraImageCapture::imageCaptured, this, &MyCapture::cameraImageCaptured);
    }
    m_imageCapture->setCaptureDestination(QCameraImageCapture::CaptureToFile);
    m_camera->setCaptureMode(QCamera::CaptureStillImage);
    m_camera->setViewfinder(m_viewfinder);
    m_camera->start();
}

void MyCapture::captureBtnResponded()
{
    // No capture object exists before StartCamera.
    if (m_imageCapture == nullptr) {
        return;
    }
    // An empty name leaves the file's place to Qt. The preview does not read that file; it takes
    // the image that arrives with imageCaptured.
    m_imageCapture->capture(QString());
}

void MyCapture::cameraImageCaptured(int, QImage image)
{
    const QPixmap shot = QPixmap::fromImage(image);
    if (shot.isNull()) {
        return;
    }
    const int w = shot.width();
    const int h = shot.height();
    // Cuts the sides off a landscape shot: 640 by 480 keeps the 480 columns from x = 80.
    m_preview->setPixmap(shot.copy((w - h) / 2, 0, h, h));
}

void MyCapture::saveBtnResponded()
{
    const QPixmap shot = m_preview->pixmap(Qt::ReturnByValue);
    // Before the first shot the label holds no pixmap, and the press does nothing.
    if (shot.isNull()) {
        return;
    }
    // A shot has no chosen path to take an extension from, so name and format are fixed.
    WriteAndUpload(shot, QStringLiteral("a.png"), QByteArray("PNG"));
}

void MyCapture::exitBtnResponded()
{
    // Stops the camera but keeps it, so StartCamera can use it again.
    if (m_camera != nullptr) {
        m_camera->stop();
    }
    close();
}

void MyCapture::OpenPictureFile()
{
    QString path;
    if (Chooser()) {
        path = Chooser()(this);
    } else {
        QFileDialog chooser(this, tr("open image"), QStringLiteral("."), tr("image files(*.png *.jpg)"));
        chooser.setFileMode(QFileDialog::ExistingFile);
        // This object may be destroyed while the dialog is open. The guarded pointer turns null
        // then, and no member may be touched after that.
        const QPointer<MyCapture> self(this);
        const RoomBoxAnswer answer = RunRoomDialog(this, &chooser);
        if (answer.Gone() || !self) {
            return;
        }
        if (answer.button == QDialog::Accepted && !chooser.selectedFiles().isEmpty()) {
            path = chooser.selectedFiles().constFirst();
        }
    }
    // A cancelled choice ends here without a toast and without SignalUploadFinished, which reports
    // answered uploads only.
    if (path.isEmpty()) {
        return;
    }
    QPixmap picture;
    // The content decides, not the extension: a text file renamed to .png fails to load and is
    // turned away here.
    if (!picture.load(path)) {
        QZ_LOG(LogLevel::Info, QStringLiteral("[Info] %1 is no picture").arg(QFileInfo(path).fileName()));
        MainUIStudentBridge::GetInstance()->ShowToastMessage(tr("#NOT_A_PICTURE"), kToastMs);
        return;
    }
    QByteArray format;
    const QString name = ScratchName(path, &format);
    WriteAndUpload(picture.copy(CentredSquare(picture.size())), name, format);
}

void MyCapture::WriteAndUpload(const QPixmap& square, const QString& name, const QByteArray& format)
{
    // The temporary folder is made together with this object, and that can fail, for instance on a
    // full disk.
    if (!m_scratch.isValid()) {
        QZ_LOG_FN(QStringLiteral("MyCapture::UploadPicture"), LogLevel::Info,
                  QStringLiteral("[Info] no scratch folder: nothing uploaded"));
        MainUIStudentBridge::GetInstance()->ShowToastMessage(tr("#UPLOAD_PICTURE_FAIL"), kToastMs);
        return;
    }
    const QString path = QDir(m_scratch.path()).filePath(name);
    QFile file(path);
    // An unwritten scratch file would upload an older picture or none.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || !square.save(&file, format.constData())) {
        QZ_LOG_FN(QStringLiteral("MyCapture::UploadPicture"), LogLevel::Info,
                  QStringLiteral("[Info] %1 could not be written").arg(name));
        file.close();
        // Removes a partly written file, so that no later upload can pick it up.
        QFile::remove(path);
        MainUIStudentBridge::GetInstance()->ShowToastMessage(tr("#UPLOAD_PICTURE_FAIL"), kToastMs);
        return;
    }
    // Closing flushes the data to disk; the upload is given the path, not this open file.
    file.close();
    // Kept only when a request went out. The reply arrives queued, so it finds m_pending already
    // set.
    if (UploadPicture(path)) {
        m_pending = square;
    }
}

bool MyCapture::UploadPicture(QString path)
{
    if (!QFileInfo(path).isFile()) {
        return false;
    }
    const StudentUrlManager* urls = StudentUrlManager::GetInstance();
    QString url;
    urls->MakeSignUrl(urls->GetBaseUrl() + QStringLiteral("/User/uploadAvatar"), {}, url);
    auto part = std::make_shared<POST_FORM_INFO>();
    part->name = QStringLiteral("file");
    // For a kFile part the value is the path of the file, not its content.
    part->value = path.toUtf8();
    part->type = POST_FORM_INFO::kFile;
    m_uploading = true;
    NetworkManager::GetInstance()->PostForm(url, PostFormParts{part}, kUploadTask, this, nullptr, false,
                                            10000, QVariant());
    return true;
}

void MyCapture::OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data, QVariant)
{
    if (ul_task_id == kUploadTask) {
        onGetUploadPictureResponse(res_code, data);
    }
}

void MyCapture::onGetUploadPictureResponse(int res_code, QByteArray data)
{
    m_uploading = false;
    // The general failure text serves the cases in which the service sends no message of its own.
    QString message = tr("#UPLOAD_PICTURE_FAIL");
    bool stored = false;
    if (res_code != 0) {
        QZ_LOG(LogLevel::Info, QStringLiteral("OnloginJson() res_code = %1").arg(res_code));
    } else {
        QJsonObject reply;
        int code = 0;
        if (!JsonHelper::ParseJson(data, reply) || reply.isEmpty()) {
            QZ_LOG(LogLevel::Info, QStringLiteral("[Info] reply is no JSON object"));
        } else if (!JsonHelper::GetValue(reply, QStringLiteral("code"), code) || code != 10000) {
            JsonHelper::GetValue(reply, QStringLiteral("msg"), message);
            QZ_LOG(LogLevel::Info, QStringLiteral("[Info] code = %1").arg(code));
        } else if (reply.value(QStringLiteral("res")).toObject().isEmpty()) {
            QZ_LOG(LogLevel::Info, QStringLiteral("[Info] res node is empty"));
        } else {
            stored = true;
        }
    }
    // After a direct UploadPicture call there is no pending picture, so a success is reported by
    // the finish signal alone.
    if (stored && !m_pending.isNull()) {
        // The pointer leads to a member that is cleared just below, so a receiver must copy the
        // pixmap during the call and not keep the pointer.
        emit SignalCurPicture(&m_pending);
    } else if (!stored) {
        MainUIStudentBridge::GetInstance()->ShowToastMessage(message, kToastMs);
    }
    m_pending = QPixmap();
    // Comes last because the owner may release this object in answer; no member may be used after
    // it.
    emit SignalUploadFinished(stored);
}
