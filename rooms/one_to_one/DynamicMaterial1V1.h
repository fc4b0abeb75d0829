#pragma once

#include "bus/ServiceTypes.h"
#include "room_ui/RoomDelegate.h"
#include "widgets/ScaledImageWidget.h"

#include <QByteArray>
#include <QPointer>
#include <QSharedPointer>
#include <QString>

class QDialog;
class ChangeBookNetTask;
class QFrame;
class QLabel;
class QPushButton;
class QTimer;
class SwitchPageCom;

// The material tip of the teacher's material button: which material is in
// use and, while dynamic material is in use and a student is present, the
// "H5"/"pdf" switch (only "pdf" can be picked). Picking "pdf" puts the
// switch back on "H5", hides the tip and asks for the change; the switch
// shows "pdf" only once the owner calls SelectPdf(true), and "H5" again
// after SelectPdf(false).
//
// Threads: GUI thread.
class DynamicMaterialTipWnd : public ScaledImageWidget
{
    Q_OBJECT
public:
    explicit DynamicMaterialTipWnd(QWidget* parent = nullptr);

    void SetMaterialState(bool dynamicInUse, bool canForceChange);
    void SelectPdf(bool select);
    SwitchPageCom* Switch() const { return m_switch; }

signals:
    void signalChangeMaterial();

protected:
    void leaveEvent(QEvent* event) override;

private:
    QLabel* m_materialTip = nullptr;
    QFrame* m_change = nullptr;
    QLabel* m_changeTip = nullptr;
    SwitchPageCom* m_switch = nullptr;
};

// The switch of a dynamic-material (H5) class to its PDF material, for the
// rest of the class. The teacher confirms; user data 126 asks the student,
// whose client acknowledges with 127 (taken only from the course's
// student); the teacher then sends 128 (taken only from the course's
// teacher), every client restarts its room from its enter-class JSON marked
// as no H5 classroom, and the teacher reports the change. Without the
// acknowledgement within the wait (a setting, 10 s by default) the class
// stays on dynamic material.
//
// Threads: GUI thread only.
class ModelDynamicMaterial1V1 : public RoomModelDelegate
{
    Q_OBJECT
public:
    static constexpr long kAskStudent = 126;
    static constexpr long kStudentAgrees = 127;
    static constexpr long kSwitchNow = 128;

    explicit ModelDynamicMaterial1V1(const RoomContext* context) : RoomModelDelegate(context) {}

    void RegisterUserDataHandle() override;
    void OnUserDefineDataNotify(quint64 classId, quint64 senderUid, long dataType, QString text) override;

    // Restarts the room as a PDF classroom; false when nothing was handed
    // on (no course, no course manager, an enter-class text that is no
    // JSON object).
    bool ForceChangeToPdf();
    // The enter-class text marked as no H5 classroom; empty when it is no
    // JSON object.
    static QString PdfEnterClassJson(const QString& enterClassJson);

protected:
    // Sends the key to the class with an empty text.
    virtual bool SendKey(long key);
    bool FromTeacher(quint64 senderUid) const;
    bool FromStudent(quint64 senderUid) const;
};

class ModelDynamicMaterialStudent1V1 : public ModelDynamicMaterial1V1
{
    Q_OBJECT
public:
    explicit ModelDynamicMaterialStudent1V1(const RoomContext* context) : ModelDynamicMaterial1V1(context) {}

    void RegisterUserDataHandle() override;
    void OnUserDefineDataNotify(quint64 classId, quint64 senderUid, long dataType, QString text) override;
};

class ModelDynamicMaterialTeacher1V1 : public ModelDynamicMaterial1V1
{
    Q_OBJECT
public:
    static constexpr int kDefaultWaitMs = 10000;

    explicit ModelDynamicMaterialTeacher1V1(const RoomContext* context);
    ~ModelDynamicMaterialTeacher1V1() override;

    void RegisterUserDataHandle() override;
    void RegisterObserver() override;
    void UnRegisterObserver() override;
    void OnUserDefineDataNotify(quint64 classId, quint64 senderUid, long dataType, QString text) override;

    void ConfirmForceChange(bool confirmed);
    bool ReportForceChangePdf();
    bool StudentPresent() const { return m_studentPresent; }
    bool Waiting() const;
    // "/OneToOne/ForcePdfWaitMs" of the common settings, else 10 s.
    static int WaitMs();

public slots:
    void slotWaitTimeout();
    void slot1V1ForceChangePdfResponse(unsigned long taskId, int resCode, QByteArray data);
    void OnUserEnterRoom(QSharedPointer<IQZRemoteUser> lpUsers);
    void OnUserLeaveRoom(QSharedPointer<IQZRemoteUser> lpUsers);

protected:
    // The failure box; a test replaces it.
    virtual void ShowWaitFailed();

private:
    void OnStudentState(const QSharedPointer<IQZRemoteUser>& member, bool entered);
    // A switch that did not happen: the tip back on "H5", the failure box.
    void SwitchFailed();
    void SelectPdfOnTip(bool select);

    QTimer* m_wait = nullptr;
    bool m_studentPresent = false;
    ChangeBookNetTask* m_task = nullptr;
};

class ViewDynamicMaterial1V1 : public RoomViewDelegate
{
    Q_OBJECT
public:
    explicit ViewDynamicMaterial1V1(const RoomContext* context) : RoomViewDelegate(context) {}
};

class ViewDynamicMaterialTeacher1V1 : public ViewDynamicMaterial1V1
{
    Q_OBJECT
public:
    explicit ViewDynamicMaterialTeacher1V1(const RoomContext* context) : ViewDynamicMaterial1V1(context) {}
    ~ViewDynamicMaterialTeacher1V1() override;

    void InitView() override;
    void DestroyAllWnd() override;
    void RegisterNotify() override {}

    void ShowTip(bool show);
    void RefreshTip();
    void SetTipSwitchToPdf(bool select);
    QPushButton* Button() const { return m_button; }
    DynamicMaterialTipWnd* Tip() const { return m_tip; }

public slots:
    void slotChangeDynamicMaterial();
    void slotDynamicMaterialMouseHover();
    void slotDynamicMaterialMouseLeave();
    void slotDynamicMaterialMouseClicked();

protected:
    // The confirmation box for the guard to run (it answers 1 when
    // confirmed); a test replaces it.
    virtual QDialog* AskConfirmation();

private:
    QPointer<QPushButton> m_button;
    QPointer<DynamicMaterialTipWnd> m_tip;
    bool m_tipShown = false;
};
