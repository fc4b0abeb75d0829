#include "app/SplashPicture.h"

#include "widgets/PictureCheck.h"

#include <QImageReader>
#include <utility>

SplashPicture::SplashPicture(const QString& path)
    : m_path(path), m_image(std::async(std::launch::async, [path]() {
          QImageReader reader(path);
          return reader.read();
      }))
{
}

SplashPicture::~SplashPicture()
{
    if (m_image.valid()) {
        m_image.wait();
    }
}

QPixmap SplashPicture::Take()
{
    QImage image = m_image.valid() ? m_image.get() : QImage();
    if (image.isNull()) {
        return picturecheck::Load(m_path);
    }
    return QPixmap::fromImage(std::move(image));
}
