/*
 * Decodes the picture on a pool thread from the constructor on; Take turns the result into a
 * pixmap on the caller's thread, directly or through a watcher.
 */
#include "app/SplashPicture.h"

#include "thread_marks/LibraryWork.h"
#include "widgets/PictureCheck.h"

#include <QFutureWatcher>
#include <QImageReader>
#include <QtConcurrent>
#include <utility>

namespace {

QPixmap ToPixmap(QImage image, const QString& path)
{
    if (image.isNull()) {
        return picturecheck::Load(path);
    }
    return QPixmap::fromImage(std::move(image));
}

} // namespace

SplashPicture::SplashPicture(const QString& path)
    : m_path(path), m_image(QtConcurrent::run([path]() {
          // The first read loads Qt's image plugins and their metadata, which
          // the window thread reads later under Qt's own lock.
          return thread_checker::LibrarysOwnWork([&] {
              QImageReader reader(path);
              return reader.read();
          });
      }))
{
}

void SplashPicture::Take(QObject* context, std::function<void(const QPixmap&)> show)
{
    if (m_image.isFinished()) {
        show(ToPixmap(m_image.result(), m_path));
        return;
    }
    // The context owns the watcher, so if the context goes first, the watcher goes too and show is
    // not called.
    auto* watcher = new QFutureWatcher<QImage>(context);
    // Connected before setFuture, so a decode ending in between is not missed; path is copied
    // because this object may be gone by then.
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                     [watcher, path = m_path, show = std::move(show)] {
                         show(ToPixmap(watcher->result(), path));
                         watcher->deleteLater();
                     });
    watcher->setFuture(m_image);
}
