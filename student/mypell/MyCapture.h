#pragma once

#include <QByteArray>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <QWidget>
#include <functional>

class QCamera;
class QCameraImageCapture;
class QCameraViewfinder;
class QLabel;
class QPushButton;

// A new picture for the student: a PNG or JPG file cut to its centred
// square (or a camera shot), uploaded as the student's avatar. The picture
// is handed over only once the service has stored it (code 10000); a
// refused or failed upload shows a toast and keeps the old picture. The
// scratch file lives in a folder of this object's own ("a.png" or
// "a.<extension>"), so two uploads never share one file. The camera window
// is built but shown only through StartCamera, which opens the camera.
//
// Threads: GUI thread; the upload reply arrives queued on it.
class MyCapture : public QWidget
{
    Q_OBJECT
public:
    static constexpr unsigned long kUploadTask = 704;
    using FileChooser = std::function<QString(QWidget* parent)>;

    explicit MyCapture(QWidget* parent = nullptr);
    ~MyCapture() override;

    void OpenPictureFile();
    void StartCamera();
    // Uploads the file; false (and nothing sent) when it cannot be read.
    bool UploadPicture(QString path);
    void onGetUploadPictureResponse(int res_code, QByteArray data);

    // The centred square of a picture.
    static QRect CentredSquare(const QSize& size);
    // The scratch file name and write format for a chosen path.
    static QString ScratchName(const QString& chosen, QByteArray* format);
    QString ScratchFolder() const { return m_scratch.path(); }
    bool IsUploading() const { return m_uploading; }
    QPixmap PendingPicture() const { return m_pending; }
    // Stands in for the file dialog (tests); empty restores it.
    static void SetFileChooserForTests(FileChooser chooser);

signals:
    void SignalCurPicture(const QPixmap* pixmap);
    // The upload was answered, stored or not: the owner may release this.
    void SignalUploadFinished(bool stored);

public slots:
    void captureBtnResponded();
    void saveBtnResponded();
    void exitBtnResponded();
    void cameraImageCaptured(int id, QImage image);
    void OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data, QVariant var_task_data);

private:
    // Writes the square into the scratch file and uploads it.
    void WriteAndUpload(const QPixmap& square, const QString& name, const QByteArray& format);

    QCamera* m_camera = nullptr;
    QCameraViewfinder* m_viewfinder = nullptr;
    QCameraImageCapture* m_imageCapture = nullptr;
    QPushButton* m_captureButton = nullptr;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_exitButton = nullptr;
    QLabel* m_preview = nullptr;
    QTemporaryDir m_scratch;
    QPixmap m_pending;
    bool m_uploading = false;
};
