#pragma once

#include "common/QZExport.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QQuickWidget;
class QWidget;

// Plays one animated picture once over the whole room window, on a
// half-transparent dark backdrop. The room window comes from
// WidgetEnv::RoomWidget(). GUI thread only.
class QZ_API AnimationManager : public QObject
{
    Q_OBJECT
public:
    static AnimationManager* instance();

    void Init();
    void UnInit();
    void StartPlayAnimation(const QString& path);
    void StopPlayAnimation();

    bool IsInitialised() const { return m_initialised; }
    bool IsPlaying() const { return m_playing; }
    // The overlay widget (a Qt Quick widget), null before Init. Made at its
    // first use after Init (the first play, or here), a child of the room
    // window of that moment: a room that plays nothing never makes it.
    QWidget* OverlayWidget();
    QString ImagePath() const { return m_imagePath; }

public slots:
    void OnRecMsg(QString msg);

private:
    AnimationManager() = default;
    void OnStatusChanged(int status);

    QQuickWidget* Quick() const;
    void MakeOverlay();

    QPointer<QWidget> m_overlay;
    bool m_initialised = false;
    bool m_playing = false;
    QString m_imagePath;
};
