#pragma once

// The device rows of the quick detection: one DeviceList per kind, one
// DeviceListItem per device stacked from the top. A row tests its device
// (speaker and camera by the user's YES or NO, the microphone by a ten
// second count that needs a level report after its first tick), shows the
// outcome and, for cameras, makes the device the default one (the camera
// default file). While one row tests, the other rows show only their names.
//
// Threads: GUI thread only; the rows reach the list and the page through
// direct connections.

#include "device_setting/classic/DeviceSettingDetectionPages.h"

#include <QList>
#include <QSharedPointer>
#include <QString>
#include <QVector>
#include <QWidget>

class QLabel;
class QPushButton;
class QTimer;

// One device of a kind's list.
struct sList_Item
{
    quint64 device_id = 0;
    QString unique_id;
    QString device_name;
    bool is_default = false;
    bool flag1 = false;
    bool flag2 = false;
    int detect_state = 0;
    int detect_result = 0;
    int quick_type = 0;
};
using DeviceItemList = QSharedPointer<QVector<QSharedPointer<sList_Item>>>;

class DeviceListItem : public QWidget
{
    Q_OBJECT
public:
    DeviceListItem(QSharedPointer<sList_Item> record, QWidget* parent);

    void SetPos(int x, int y);
    void SetControlsVisible(bool visible, bool keepRow);
    void SetDefaultState(bool isDefault);
    void ShowResult(bool normal);
    void SetAudioLevel(quint64 uid, int volume);
    // Writes the camera default file through its one writer (CameraFile):
    // "id", "name" and "onlyid" set, other members kept, the engine id and
    // mirror flags only when the file named this camera. False when it could
    // not be written.
    static bool SaveCameraDefault(quint64 id, const QString& name, const QString& uniqueId);

    // The microphone count's tick (the timer's; tests call it directly).
    void OnCountdownTick();

    const QSharedPointer<sList_Item>& Record() const { return m_record; }
    QLabel* NameLabel() const { return m_name; }
    QLabel* StatusLabel() const { return m_status; }
    QPushButton* CheckButton() const { return m_check; }
    QLabel* DefaultLabel() const { return m_defaultLabel; }
    QPushButton* SetDefaultButton() const { return m_setDefault; }
    QPushButton* YesButton() const { return m_yes; }
    QPushButton* NoButton() const { return m_no; }
    QLabel* CountdownLabel() const { return m_countdownLabel; }
    QTimer* Timer() const { return m_timer; }
    int Countdown() const { return m_countdown; }

signals:
    void DeviceDetecting(eQuickDebugType type, quint64 id);
    void StopDetecting(eQuickDebugType type, bool status);
    void SetDefault(quint64 id);
    void SetMicrophoneVolume(int level);

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool IsMicrophone() const { return m_record->quick_type == QUICK_DEBUG_MICROPHONE; }
    bool IsCamera() const { return m_record->quick_type == QUICK_DEBUG_CAMERA; }
    bool TestedNormal() const { return m_record->detect_state == 2 && m_record->detect_result == 1; }
    void StartTest();
    void Verdict(bool normal);
    void MakeDefault();

    QSharedPointer<sList_Item> m_record;
    QLabel* m_name = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_check = nullptr;
    QLabel* m_defaultLabel = nullptr;
    QPushButton* m_setDefault = nullptr;
    QPushButton* m_yes = nullptr;
    QPushButton* m_no = nullptr;
    QLabel* m_countdownLabel = nullptr;
    int m_x = 0;
    int m_y = 0;
    int m_rowHeight = 0;
    int m_nameWidth = 0;
    int m_statusWidth = 0;
    int m_checkWidth = 0;
    int m_defaultWidth = 0;
    QTimer* m_timer = nullptr;
    int m_countdown = 10;
    bool m_levelSeen = false;
};

class DeviceList : public QWidget
{
    Q_OBJECT
public:
    explicit DeviceList(QWidget* parent);
    ~DeviceList() override;

    void AddItem(const QSharedPointer<sList_Item>& record);
    void ClearItems();
    void SetListVisible(bool visible);
    void SetAudioLevel(quint64 uid, int volume);
    const QList<DeviceListItem*>& Items() const { return m_items; }

signals:
    void DeviceDetecting(eQuickDebugType type, quint64 id);
    void StopDetecting(eQuickDebugType type, bool status);
    void SetDefault(quint64 id);
    void SetMicrophoneVolume(int level);

private:
    QList<DeviceListItem*> m_items;
};
