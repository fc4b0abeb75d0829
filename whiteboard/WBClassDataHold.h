#pragma once

// What the class sends a board before the room has made it: a room makes
// its board after its first picture, while its class's records and the
// room's bus signals may already come. The hold takes the records of every
// sink face a board or its frame reads and the board's bus rows from the
// moment it starts, and hands them, in the order they came, to the board
// and the frame the control has made, as the class manager and the bus
// would have. A board that handles a callback this class does not keep
// fails the board_hold check (cmake/checks/BoardHold.cmake).
//
// Threads: the GUI thread (the class managers call their sinks there; a bus
// signal from another thread comes queued).

#include "imora/IClassMgr.h"
#include "imora/IClassMgrLC.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <functional>
#include <memory>
#include <vector>

class QZWhiteBoardBase;
class QtWBWidget;

class WBClassDataHold : public QObject, public IClassSink, public IClassSinkLC
{
public:
    // Starts holding: a sink of both class managers and a receiver of the
    // board's bus rows.
    WBClassDataHold();
    ~WBClassDataHold() override;

    // Stops holding and hands what came to board and frame (either may be
    // null; the frame's class sink is its book change), oldest first.
    void HandTo(QZWhiteBoardBase* board, QtWBWidget* frame);
    int HeldCount() const { return static_cast<int>(m_held.size()); }

    // IClassSink: the faces the boards and the frame read.
    int OnPrelectBoardData(const ClassPrelectBoardData* data) override;
    int OnPencilPos(const ClassPencilPos* data) override;
    int OnRecvDocPage(const ClassDocPage* data) override;
    int OnAVSDKListChangeNotify_New(const QZSDKListChangeNotify_New* data) override;
    int OnChangeBookRequest(const ChangeBookRequest_S2C* data) override;
    int OnChangeBookConfirm(const ChangeBookConfirm_S2C* data) override;
    int OnSetBookCurrentPageNotify(const SetBookCurrentPageNotify_S2C* data) override;
    int OnSetBookScrollbarPosNotify(const SetBookScrollbarPosNotify_S2C* data) override;
    int OnWhiteboardDataNotify(const WhiteboardDataNotify_S2C* data) override;
    int OnAddInfoWriteOnBoard(const AddInfoWriteOnBoard_S2C* data) override;
    int OnClassDataNotify(const ClassDataNotify_S2C* data) override;
    int OnAddClassData(const AddClassData_S2C* data) override;
    int OnGeneralNotice(const GeneralNotice_S2C* data) override;
    int OnGeneralNoticeNotify(const GeneralNoticeNotify_S2C* data) override;
    int OnConsistentStorageNotify(const ConsistentStorageNotify_S2C* data) override;
    int OnClassTransferDataNotify(const ClassTransferDataNotify* data) override;
    // IClassSinkLC
    int OnSubClassGetOnlineUserCount(const SubClassGetOnlineUserCount_S2C& data) override;

    int qt_metacall(QMetaObject::Call call, int id, void** arguments) override;

private:
    struct Targets
    {
        IClassSink* board = nullptr;
        IClassSinkLC* boardLC = nullptr;
        IClassSink* frame = nullptr;
        QObject* boardObject = nullptr;
    };
    using Held = std::function<void(const Targets&)>;
    // A record of a sink face, kept by value, for every class sink of the
    // board.
    template <typename Record> int Keep(const Record* data, int (IClassSink::*face)(const Record*))
    {
        if (data == nullptr || !m_holding) {
            return 0;
        }
        auto copy = std::make_shared<Record>(*data);
        m_held.push_back([copy, face](const Targets& to) {
            for (IClassSink* sink : {to.frame, to.board}) {
                if (sink != nullptr) {
                    (sink->*face)(copy.get());
                }
            }
        });
        return 0;
    }
    void Stop();

    QList<QPair<QByteArray, QByteArray>> m_rows;
    std::vector<Held> m_held;
    bool m_holding = true;
};
