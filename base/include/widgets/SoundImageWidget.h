#pragma once

#include "common/QZExport.h"

#include <QImage>
#include <QLabel>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QRect>
#include <QSharedPointer>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>

namespace mediamodule {
class Sound;
}
class QTimer;
template <typename T> class QFutureWatcher;

using SoundImageFrames = QSharedPointer<QList<QSharedPointer<QImage>>>;

// Plays a picture sequence together with a sound and stops the pictures
// when the sound ends; a click starts or stops it. A folder's PNG pictures
// load in the folder's name order on the shared pool; the widget never waits
// for a load: one still running as the widget goes stops after its current
// picture, on its own.
class QZ_API SoundImageWidget : public QWidget
{
    Q_OBJECT
public:
    explicit SoundImageWidget(QWidget* parent = nullptr);
    ~SoundImageWidget() override;

    // Reads one picture for the loads that start after it is set (a slow
    // disk's stand-in for the tests); empty for the plain read.
    using PictureReader = std::function<QImage(const QString& path)>;
    static void SetPictureReaderForTests(PictureReader reader);

    void SetSoundImage(const QString& folder, const QString& soundFile);
    void PlaySoundImage(int intervalMs, int delayMs);
    void StopSoundImage();
    void SetPlayAndStopGeometry(const QRect& playGeometry, const QRect& stopGeometry);

    int FrameNumber() const { return m_frame; }
    int FrameCount() const { return m_frames ? m_frames->size() : 0; }
    bool HasFrames() const { return !m_frames.isNull(); }
    bool IsCached(const QString& folder) const { return m_cache.contains(folder); }
    bool IsLoading() const;
    bool IsTimerActive() const;
    // The picture the next paint shows (null when none).
    QImage CurrentImage() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private slots:
    void OnPlayNextImage();
    void OnFolderLoaded();

private:
    void AddFolderImages(const QString& folder);
    void StartSoundImage();
    void UpdatePlayAndStopGeometry();
    // Where the picture is drawn in the widget (past its edges where the
    // widget is cut to its parent).
    QRect PictureRect() const;

    QTimer* m_timer = nullptr;
    std::unique_ptr<mediamodule::Sound> m_sound;
    int m_frame = 0;
    int m_intervalMs = 100;
    bool m_switchGeometry = false;
    QRect m_playGeometry;
    QRect m_stopGeometry;
    // The picture's whole place while the play and stop places are used;
    // the widget itself keeps to the part of it inside its parent, so a
    // picture that dips under the window's edge is drawn cut there rather
    // than reaching past the window.
    QRect m_pictureGeometry;
    SoundImageFrames m_frames;
    QMap<QString, SoundImageFrames> m_cache;
    QFutureWatcher<SoundImageFrames>* m_loader = nullptr;
    // Set as the widget goes: a running load stops at its next picture.
    std::shared_ptr<std::atomic<bool>> m_stop = std::make_shared<std::atomic<bool>>(false);
    QString m_loadingFolder; // the folder of the running load
    bool m_loading = false;
    QString m_folder;        // the folder last asked for
    QString m_pendingFolder; // asked for while another load was running
};

// A picture with rounded corners (or a small icon on a light tile) that a
// click selects; a selected label has an orange border.
class QZ_API BKImgLabel : public QLabel
{
    Q_OBJECT
public:
    BKImgLabel(bool iconMode, QWidget* parent = nullptr);
    void setImgPath(const QString& path);
    void setSelect(bool selected);
    bool IsSelected() const { return m_selected; }
    bool HasImage() const { return !m_image.isNull(); }

signals:
    void sigClicked(bool selected, QString path);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QPixmap getRoundedPixmap(const QPixmap& picture, int& radius, int& width, int& height);
    QPixmap getDefaultRoundedPixmap(const QPixmap& picture, int& radius, int& width, int& height);

    QImage m_image;
    QString m_path;
    bool m_selected = false;
    bool m_iconMode = false;
};
