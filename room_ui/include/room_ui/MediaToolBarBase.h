#pragma once

#include "room_ui/QZUIRoomExport.h"
#include "room_ui/TemplateQZDialog.h"

#include <QPointer>
#include <QString>

class IMediaManager;

// What a tile's video window tells the tile's tool bar about the member.
enum class MemberKind : int
{
    Student = 0, // the course's student uid
    Teacher = 1, // the course's teacher uid
    Other = 64,  // anyone else
};

// The base of a tile's floating tool bar: the switches its owner and its
// video window set, and the hooks the video window calls. The buttons come
// with the bar variants; each setter stores its flag and calls the refresh
// that a variant overrides.
//
// Threads: GUI thread.
class QZUIROOM_API MediaToolBarBase : public ChildWindowWidgetBase
{
    Q_OBJECT
public:
    MediaToolBarBase(IMediaManager* owner, quint64 uid, const QString& nickName, QWidget* parent = nullptr);
    ~MediaToolBarBase() override;

    void SetMicVisible(bool visible);
    void SetMicEnabled(bool enabled);
    void SetCameraVisible(bool visible);
    void SetCameraEnabled(bool enabled);
    void SetZoomVisible(bool visible);
    void SetClearBeautifyVisible(bool visible);
    void SetMemberKind(const MemberKind& kind) { m_memberKind = kind; }
    MemberKind GetMemberKind() const { return m_memberKind; }

    bool IsMicVisible() const { return m_micVisible; }
    bool IsMicEnabled() const { return m_micEnabled; }
    bool IsCameraVisible() const { return m_cameraVisible; }
    bool IsCameraEnabled() const { return m_cameraEnabled; }
    bool IsZoomVisible() const { return m_zoomVisible; }
    bool IsClearBeautifyVisible() const { return m_clearBeautifyVisible; }
    quint64 GetMemberUid() const { return m_memberUid; }
    QString GetNickName() const { return m_nickName; }

    virtual void UpdateMicButtons() {}
    virtual void UpdateCameraButtons() {}
    virtual void UpdateZoomButtons() {}
    virtual void UpdateClearBeautifyButton() {}
    // Asks the owner to show or hide the bar; the video window's show calls it.
    virtual void RefreshVisible();
    virtual void ApplyMicEnabled(bool enabled);
    virtual void OnVideoEnter() {}
    virtual void OnVideoLeave() {}
    virtual void SetBeautifyButtonsVisible(const bool&) {}

protected:
    IMediaManager* Owner() const;

private:
    quint64 m_memberUid = 0;
    bool m_micEnabled = false;
    bool m_micVisible = false;
    bool m_cameraVisible = false;
    bool m_cameraEnabled = false;
    bool m_zoomVisible = false;
    bool m_clearBeautifyVisible = false;
    QPointer<IMediaManager> m_owner;
    QString m_nickName;
    MemberKind m_memberKind = MemberKind::Student;
};
