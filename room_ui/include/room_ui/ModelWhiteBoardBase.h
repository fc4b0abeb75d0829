#pragma once

#include "imora/IClassMgr.h"
#include "room_ui/QZUIRoomExport.h"
#include "room_ui/RoomDelegate.h"

#include <QString>

class IQZCourse;

// The room's side of the courseware whiteboard during a class: a student's
// pen colour fetched after entry, kept in the class's consistent storage and
// handed to the board; and, when the board says its courseware host failed,
// the class restarted on the next host of the course's CDN list, with a
// report of the switch. Each room kind derives its whiteboard model from it.
//
// A class entry walks the CDN list at most once: the rewritten enter-class
// text counts its own switches, so a list of hosts that all fail ends
// instead of restarting the room for ever. The report and the course log
// follow only a switch that restarted the room.
//
// Threads: GUI thread only (the bus delivers its signals there).
class QZUIROOM_API ModelWhiteBoardBase : public RoomModelDelegate, public IClassSink
{
    Q_OBJECT
public:
    // The key the rewritten enter-class text counts its switches under.
    static constexpr const char* kSwitchCountKey = "qzCdnSwitches";
    static constexpr unsigned long kSwitchReportTask = 103;

    explicit ModelWhiteBoardBase(const RoomContext* context);
    ~ModelWhiteBoardBase() override;

    void InitModel() override {}
    void UnInitModel() override {}
    void RegisterObserver() override;
    void UnRegisterObserver() override;

    // The CDN entry after the one whose host the source address holds; 0
    // when it holds the last one or none; -1 without entries.
    static int NextCdnIndex(const IQZCourse& course);
    // The enter-class text with the host of "courseH5Source" and of
    // "controller" replaced by host, compact, other keys kept, and the
    // switch count raised by one; false (text unchanged) when it is no JSON
    // object or lacks either address.
    static bool SwitchCdn(QString& text, const QString& host);
    // Every occurrence of the address's host replaced by host.
    static void ReplaceHost(QString& address, const QString& host);
    // Six lower-case hexadecimal digits, zero-padded.
    static QString PenColorText(int color);

public slots:
    void OnWBSwitchCdn();
    void OnEnterQZRoom(unsigned long dwErr);

    // IClassSink: a student's pen colour for this class goes to the class's
    // storage and the board.
    int OnGetPenColorNotify(const GetPenColor_S2C* record) override;

signals:
    // The room was restarted on host (the report and the log went out).
    void cdnSwitched(QString host);

private:
    bool ReportSwitchCdn();
    void RegisterBroadcastSignal(bool connect);
};
