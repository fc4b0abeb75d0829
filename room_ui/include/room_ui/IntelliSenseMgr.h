#pragma once

#include "bus/ServiceTypes.h"
#include "room_ui/IntelliSenseRecords.h"
#include "room_ui/QZUIRoomExport.h"

#include <QObject>
#include <QString>
#include <array>

// The value codes of the intellisense hints (the room service's EISSTATE,
// EISSUBSTATE and EISLocationState are in bus/ServiceTypes.h).

// Which device a state is about.
enum EISDERVICETYPE : int
{
    IS_DEVICE_CAMERA = 0,
    IS_DEVICE_MIC = 1,
    IS_DEVICE_SPEAKER = 2,
    IS_DEVICE_CPU = 3,
    IS_DEVICE_MEMORY = 4,
    IS_DEVICE_NETWORK = 5,
};

// A member's or the classroom's overall state.
enum EISUSERSTATE : int
{
    IS_USER_OK = 0,
    IS_USER_PROBLEM = 1,
};

// What cleared the states: an engine reconnect or an engine switch.
enum EISCLEARSTATETYPE : int
{
    IS_CLEAR_RECONNECT = 0,
    IS_CLEAR_SWITCH = 1,
};

Q_DECLARE_METATYPE(EISDERVICETYPE)
Q_DECLARE_METATYPE(EISUSERSTATE)
Q_DECLARE_METATYPE(EISCLEARSTATETYPE)

// The local member's 24-word state record; the words are named by what
// they hold (the device-status text writes words 0-2, 4-16 and the uid).
struct QZUIROOM_API IntelliSenseQZState
{
    enum Word : int
    {
        MicRight = 0,
        MicOpen = 1,
        MicData = 2,
        MicStream = 3,
        CameraRight = 4,
        CameraOpen = 5,
        CameraData = 6,
        SpeakerOpen = 7,
        SpeakerData = 8,
        Cpu = 9,
        Memory = 10,
        AudioUpLoss = 11,
        AudioDownLoss = 12,
        RemoteCamera = 13,
        RemoteMic = 14,
        AudioDelay = 15,
        NetData = 16,
        VideoUpLoss = 17,
        VideoDownLoss = 18,
        VideoDelay = 19,
        UidLow = 20,
        UidHigh = 21,
        UserState = 22,
        Reserved = 23,
    };

    IntelliSenseQZState();
    qint32& operator[](Word w) { return words[static_cast<size_t>(w)]; }
    qint32 operator[](Word w) const { return words[static_cast<size_t>(w)]; }
    quint64 Uid() const;
    void SetUid(quint64 uid);

    std::array<qint32, 24> words{};
};

// Keeps the latest device-status record of each member it is given and
// turns the differences between a member's records into per-device state
// signals, a per-member state and a classroom-wide state.
//
// Threads: GUI thread; its signals reach the model synchronously.
class QZUIROOM_API CServiceIntelliSenseMgr : public QObject
{
    Q_OBJECT
public:
    explicit CServiceIntelliSenseMgr(QObject* parent = nullptr);

    void SetSelfRole(int role);
    void SetClassStyle(int style);
    bool AddIntelliSense(const QString& text, bool isSelf, bool isTeacher);
    // Leaves out alone for uid 0 or when nothing matches.
    void FindIntelliSense(USERID uid, std::shared_ptr<QZIntelliSense>* out) const;
    void RemoveIntelliSense(USERID uid);
    void RequestIntelliSenseState(EISDERVICETYPE type);
    void ResponseIntelliSenseState(USERID uid, EISDERVICETYPE type, EISSTATE state, EISSUBSTATE subState,
                                   EISUSERSTATE userState);
    void ClearIntelliSenseList();
    void UpdateIntelliSenseByAvSDK(EISCLEARSTATETYPE type);
    void ResetIntelliSenseState(USERID uid);
    void CompareChangeState(const QZIntelliSense* before, const QZIntelliSense* after);

    int Count() const { return m_list.Count(); }

signals:
    void OnIntelliSenseStateChange(USERID uid, EISDERVICETYPE type, EISSTATE state, EISSUBSTATE subState,
                                   EISUSERSTATE userState);
    void OnRequestIntelliSenseState(EISDERVICETYPE type);
    void OnClearIntelliSenseState(EISCLEARSTATETYPE type);
    void OnClassRoomIntelliSenseChange(EISUSERSTATE state);
    void OnClassRoomUserIntelliSenseChange(USERID uid, EISUSERSTATE state);

private:
    EISUSERSTATE ClassRoomState() const;

    IntelliSenseList m_list;
    EISUSERSTATE m_lastClassRoomState = IS_USER_OK;
    int m_ownRole = 3;
    int m_classStyle = -1;
};
