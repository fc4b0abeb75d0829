// The classroom sink's board job.

#include "SinkBoard.h"

#include "BoardChatCommands.h"
#include "log/LogManager.h"
#include "records/IQZCourse.h"

void SinkBoard::ChangeWBPage(quint32 page, quint32 total)
{
    // A call from another thread posts itself with copies of its arguments and returns at once.
    // The second pass finds itself on the sink's thread and goes on to send. The posted job holds
    // this, so the object must still exist when it runs.
    if (!m_thread.OnSinkThread()) {
        m_thread.Run("ChangeWBPage", [this, page, total] { ChangeWBPage(page, total); });
        return;
    }
    QZ_LOG_FN(QStringLiteral("SinkManager::ChangeWBPage"), LogLevel::Plain,
              QStringLiteral("dwPage=%1, dwTotal=%2").arg(page).arg(total));
    m_send(BoardChatCommands::PageLine(page, total), QString());
}

void SinkBoard::ChangeWBScrollPos(EWBScrollType type, quint32 current, quint32 min, quint32 max,
                                  quint32 currentPage)
{
    if (!m_thread.OnSinkThread()) {
        m_thread.Run("ChangeWBScrollPos", [this, type, current, min, max, currentPage] {
            ChangeWBScrollPos(type, current, min, max, currentPage);
        });
        return;
    }
    // The type and min get no further than this log: ScrollLine does not take them.
    QZ_LOG_FN(QStringLiteral("SinkManager::ChangeWBScrollPos"), LogLevel::Plain,
              QStringLiteral("eType=%1, dwCurrent=%2, dwMin=%3, dwMax=%4, dwCurrentPage=%5 ")
                  .arg(int(type))
                  .arg(current)
                  .arg(min)
                  .arg(max)
                  .arg(currentPage));
    // Without a course the key is 0, the same value DispatchChatMsg gives to Obey in that case.
    const quint64 key = m_class.course != nullptr ? m_class.classKey : 0;
    m_send(BoardChatCommands::ScrollLine(key, current, max, currentPage), QString());
}
