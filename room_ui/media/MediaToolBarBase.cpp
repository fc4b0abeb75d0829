#include "room_ui/MediaToolBarBase.h"

#include "room_ui/IMediaManager.h"

MediaToolBarBase::MediaToolBarBase(IMediaManager* owner, quint64 uid, const QString& nickName,
                                   QWidget* parent)
    : ChildWindowWidgetBase(parent), m_memberUid(uid), m_owner(owner), m_nickName(nickName)
{
    setWindowTitle(QStringLiteral("MediaToolBarBase"));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowOpacity(1.0);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_MacAlwaysShowToolWindow);
}

MediaToolBarBase::~MediaToolBarBase() = default;

IMediaManager* MediaToolBarBase::Owner() const
{
    return m_owner.data();
}

void MediaToolBarBase::SetMicVisible(bool visible)
{
    m_micVisible = visible;
    UpdateMicButtons();
}

void MediaToolBarBase::SetMicEnabled(bool enabled)
{
    ApplyMicEnabled(enabled);
    UpdateMicButtons();
}

void MediaToolBarBase::SetCameraVisible(bool visible)
{
    m_cameraVisible = visible;
    UpdateCameraButtons();
}

void MediaToolBarBase::SetCameraEnabled(bool enabled)
{
    m_cameraEnabled = enabled;
    UpdateCameraButtons();
}

void MediaToolBarBase::SetZoomVisible(bool visible)
{
    m_zoomVisible = visible;
    UpdateZoomButtons();
}

void MediaToolBarBase::SetClearBeautifyVisible(bool visible)
{
    m_clearBeautifyVisible = visible;
    UpdateClearBeautifyButton();
}

void MediaToolBarBase::RefreshVisible()
{
    if (m_owner) {
        m_owner->UpdateToolBarVisible();
    }
}

void MediaToolBarBase::ApplyMicEnabled(bool enabled)
{
    m_micEnabled = enabled;
}
