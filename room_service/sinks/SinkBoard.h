#pragma once

#include "SinkJobParts.h"
#include "room/IServiceQZRoom.h"

#include <QString>
#include <functional>

// The classroom sink's board job: the board's page turns and scroll
// positions, sent as chat lines (BoardChatCommands writes them) through the
// room kind's chat send, so a sub class's board hears its own. It is the
// room's board part (IServiceQZRoom::Board()).
//
// Threads: any; each call re-posts itself to "SinkManagerThread".
class SinkBoard final : public IServiceQZRoomWBControl
{
public:
    // Sends a chat line through the room kind's chat send.
    using LineSend = std::function<void(QString text, QString fontOption)>;

    // The sink's thread, the class's facts and the chat send.
    SinkBoard(SinkThreadParts& thread, const SinkClassFacts& facts, LineSend send)
        : m_thread(thread), m_class(facts), m_send(std::move(send))
    {
    }

    void ChangeWBPage(quint32 page, quint32 total) override;
    void ChangeWBScrollPos(EWBScrollType type, quint32 current, quint32 min, quint32 max,
                           quint32 currentPage) override;

private:
    SinkThreadParts& m_thread;
    const SinkClassFacts m_class;
    const LineSend m_send;
};
