#include "widgets/PlayWhileShown.h"

#include <QEvent>
#include <QMovie>
#include <QPointer>
#include <QWidget>

namespace {

class ShownWatch final : public QObject
{
public:
    ShownWatch(QMovie* movie, QWidget* shownIn) : QObject(movie), m_movie(movie), m_shownIn(shownIn)
    {
        shownIn->installEventFilter(this);
        connect(movie, &QMovie::finished, this, [this]() {
            if (m_shownIn && m_shownIn->isVisible()) {
                m_movie->start();
            }
        });
        if (shownIn->isVisible()) {
            movie->start();
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_shownIn) {
            if (event->type() == QEvent::Show && m_movie->state() != QMovie::Running) {
                m_movie->start();
            } else if (event->type() == QEvent::Hide) {
                m_movie->stop();
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QMovie* m_movie;
    QPointer<QWidget> m_shownIn;
};

} // namespace

void PlayWhileShown(QMovie* movie, QWidget* shownIn)
{
    if (movie != nullptr && shownIn != nullptr) {
        new ShownWatch(movie, shownIn);
    }
}
