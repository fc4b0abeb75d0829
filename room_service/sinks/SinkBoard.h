#pragma once

#include "room/IServiceQZRoom.h"

class SinkJobHost;

// The classroom sink's board job: the board's page turns and scroll
// positions, sent as chat lines (BoardChatCommands writes them) through the
// room kind's chat send, so a sub class's board hears its own. It is the
// room's board part (IServiceQZRoom::Board()).
//
// Threads: any; each call re-posts itself to "SinkManagerThread".
class SinkBoard final : public IServiceQZRoomWBControl
{
public:
    explicit SinkBoard(SinkJobHost& sink) : m_sink(sink) {}

    void ChangeWBPage(quint32 page, quint32 total) override;
    void ChangeWBScrollPos(EWBScrollType type, quint32 current, quint32 min, quint32 max,
                           quint32 currentPage) override;

private:
    SinkJobHost& m_sink;
};
