#pragma once

#include <QFuture>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <functional>

class QObject;

// The splash screen's picture, decoded on the shared pool from the start of
// the session, so that the decoding runs beside the logger's and the first
// window's start instead of before the splash can show. Nothing waits for
// it: a read the disk holds up shows the splash blank until it is done.
//
// Threads: made and taken on the GUI thread; the file is read on the
// worker (QImage only: pixmaps belong to the GUI thread).
class SplashPicture
{
public:
    explicit SplashPicture(const QString& path);
    SplashPicture(const SplashPicture&) = delete;
    SplashPicture& operator=(const SplashPicture&) = delete;

    // Hands the picture to `show` on the GUI thread: at once when it is
    // decoded, else once it is, while `context` lives (this object may go
    // first). A file that does not load is read again through the picture
    // check, which logs it, and gives a null pixmap.
    void Take(QObject* context, std::function<void(const QPixmap&)> show);

private:
    QString m_path;
    QFuture<QImage> m_image;
};
