#pragma once

// Small widgets of the device pages: the ten-bar level meter, the hidden
// window behind the camera test preview (its render target, and notices of
// cameras that come and go), and a black frameless label window.
//
// Threads: GUI thread only.

#include <QLabel>
#include <QString>
#include <QWidget>
#include <QtGlobal>

class QFileSystemWatcher;

class AudioLevelWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int level READ Level)

public:
    explicit AudioLevelWidget(QWidget* parent = nullptr);

    void SetLevel(const int& bars);
    int Level() const { return level_; }
    int BarWidth() const { return bar_width_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    int width_ = 0;
    int height_ = 0;
    int level_ = 0;
    int bar_width_ = 0;
};

// The camera test preview's window: a render target under an id of the
// process-wide counter (render::NextWindowId), registered while the widget
// lives. It also watches the device folder ("/dev" unless the setting
// "/RoomSetting/DeviceFolder" of config.ini names another): a "video*" entry
// that appears emits the capture class text, one that goes an empty text.
class BehindCameraWidget : public QWidget
{
    Q_OBJECT

public:
    // The capture device class, as the notices name it.
    static const char* const kCaptureClass;

    explicit BehindCameraWidget(QWidget* parent = nullptr, const QString& deviceFolder = QString());
    ~BehindCameraWidget() override;

    quint64 TargetId() const { return target_; }

signals:
    void emitUpdateCameraLocalDevice(QString guid);

private:
    void OnFolderChanged();
    QStringList VideoEntries() const;

    quint64 target_ = 0;
    QString folder_;
    QStringList entries_;
    QFileSystemWatcher* watcher_ = nullptr;
};

class CameraLabel : public QLabel
{
    Q_OBJECT

public:
    explicit CameraLabel(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
