#pragma once

#include <QImage>
#include <QPixmap>
#include <QString>
#include <future>

// The splash screen's picture, decoded on a thread of its own from the
// start of the session, so that the decoding runs beside the logger's and
// the first window's start instead of before the splash can show.
//
// Threads: made and taken on the GUI thread; the file is read on the
// worker (QImage only: pixmaps belong to the GUI thread).
class SplashPicture
{
public:
    explicit SplashPicture(const QString& path);
    ~SplashPicture();
    SplashPicture(const SplashPicture&) = delete;
    SplashPicture& operator=(const SplashPicture&) = delete;

    // Waits for the decoding. A file that does not load is read again
    // through the picture check, which logs it, and gives a null pixmap.
    QPixmap Take();

private:
    QString m_path;
    std::future<QImage> m_image;
};
