#pragma once

#include "room_ui/QZUIRoomExport.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QQuickWidget>
#include <QString>
#include <QVariant>
#include <QVariantList>

// The classroom instructions of the process: fetches the teacher's list
// from the back-end, shows the teacher's panel (a QML page) and sends the
// chosen instruction to the class as user data 153, and shows a received
// instruction to the student as the elf with a speech bubble (a second QML
// page) while its audio plays. The feature's model and view connect it to
// the room.
//
// Threads: GUI thread only; the HTTP client delivers replies there and
// both timers are single-shot timers of that thread.
class QZUIROOM_API InstructionManager : public QObject
{
    Q_OBJECT
public:
    static InstructionManager* GetInstance();
    ~InstructionManager() override;

    static constexpr unsigned long kListRequestId = 911;
    static constexpr quint16 kInstructionDataType = 153;

    void RequestInstructionData();
    void Init();
    void UnInit();
    void ShowInstruction(int anchorX, int anchorY);
    void HideInstruction();
    void OnH5SendMsgToStu(const QString& commandId);
    void OnStudentRecMsg(const QString& text);
    void OnSendInstruction(const QString& typeText, const QString& contentText);
    void OnPlayAudio(const QString& path);
    void ShowElfToast();
    void PlaceElfToast();
    void HideElfToast();

    // The user data text of an instruction, built with the JSON writer.
    static QString InstructionText(const QString& commandId);
    // The panel's width for a tab count.
    static int PanelWidth(int tabCount);

    // For the feature and its tests; a page's widget is null until it is
    // first shown.
    bool IsInit() const { return m_isInit; }
    bool IsPageLoaded() const { return m_pageLoaded; }
    QQuickWidget* PanelWidget() const { return instruction_quick_widget_; }
    QQuickWidget* ElfWidget() const { return m_elfWidget; }
    QVariantList Tabs() const { return m_tabs; }
    QString PetImageUrl() const { return m_petImageUrl; }
    QJsonObject MatchInfo() const { return match_info_; }
    int ToastState() const { return m_toastState; }

signals:
    void emitPlayAudio(QString audio_file);
    void emitReqInstructionData(QByteArray data);
    void emitHideInstruction();

public slots:
    void OnNetworkResponse(unsigned long ul_task_id, int res_code, QByteArray data, QVariant var_task_data);
    void OnRecMsg(int type, QString msg_array);

private:
    InstructionManager();
    void OnElfStatusChanged();
    // The pages' widgets, made on first use in the room of the moment.
    QQuickWidget* Panel();
    bool ElfReady();
    void OnPanelStatusChanged();
    // The course-data record of this feature; only with a course and a user.
    void WriteLog(int action, const QString& text);
    bool FindCommand(const QString& commandId);

    QPointer<QQuickWidget> instruction_quick_widget_;
    QPointer<QQuickWidget> m_elfWidget;
    QPointer<QQuickWidget> m_elfPrepared;
    bool m_elfToastWaits = false;
    bool m_isInit = false;
    int m_anchorX = 0;
    int m_anchorY = 0;
    QString m_currentMessage;
    QString m_petImageUrl;
    QJsonObject match_info_;
    QList<QPair<QString, QJsonArray>> m_groups;
    QVariantList m_tabs;
    int m_toastState = -1;
    bool m_pageLoaded = false;
};
