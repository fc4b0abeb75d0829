/*
 * Turns the group rooms' bus signals into text lines a test can compare. The constructor hooks a
 * lambda to the bus for each signal it follows; the lambda appends a formatted line through Add,
 * and the test drains the lines with Take. One mutex guards the lines and the two kept hand lists,
 * since a signal may be raised on another thread than the one reading.
 */
#pragma once

#include "bus/BroadcastSignalManager.h"

#include <QObject>
#include <QStringList>
#include <QThread>
#include <mutex>

// The uids of a member list in order, "null" for none.
inline QString Uids(const QSharedPointer<IQZRemoteUserList>& list)
{
    // A missing list gives "null" and an empty one an empty text, so the two stay apart:
    // Hands(|null) is an empty first list and no second.
    if (!list) {
        return QStringLiteral("null");
    }
    QStringList out;
    qint32 count = 0;
    list->GetCount(&count);
    for (qint32 i = 0; i < count; ++i) {
        QSharedPointer<IQZRemoteUser> m;
        // A place that fails to read or holds no user is left out, so the text may name fewer uids
        // than count.
        if (list->GetUserAt(quint32(i), m) && m) {
            out << QString::number(m->GetUID());
        }
    }
    return out.join(',');
}

// The group rooms' bus signals as text lines, in the order raised; the last
// hand lists raised are kept as objects too.
class GroupBus : public QObject
{
public:
    GroupBus()
    {
        using B = BroadcastSignalManager;
        auto* bus = B::GetInstance();
        // Direct delivery runs the lambda inside the emit, so the line is there when the emit
        // returns; a queued one would wait for this object's thread to run its events.
        const auto direct = Qt::DirectConnection;
        connect(
            bus, &B::signal_IServiceQZRoomUserCallback_OnHandStateChanged, this,
            [this](QSharedPointer<IQZRemoteUserList> onMic, QSharedPointer<IQZRemoteUserList> handUp) {
                {
                    // This scope ends before Add, which takes the same non-recursive mutex. The
                    // lists are stored first, so whoever sees the line finds them in place.
                    std::lock_guard<std::mutex> g(m_lock);
                    m_onMic = onMic;
                    m_handUp = handUp;
                }
                Add(QStringLiteral("Hands(%1|%2)").arg(Uids(onMic), Uids(handUp)));
            },
            direct);
        connect(
            bus, &B::signal_IServiceQZRoomUserCallback_OnHandupResNotify, this,
            [this](unsigned int r) { Add(QStringLiteral("HandupRes(%1)").arg(r)); }, direct);
        // The id is written in base 16 here but in base 10 on leaving: 255 gives SubEnter(ff) and
        // SubLeave(255).
        connect(
            bus, &B::signal_IServiceQZSubClassRoomCallback_OnEnterQZSubRoom, this,
            [this](unsigned long r) { Add(QStringLiteral("SubEnter(%1)").arg(r, 0, 16)); }, direct);
        connect(
            bus, &B::signal_IServiceQZSubClassRoomCallback_OnLeaveQZSubRoom, this,
            [this](unsigned long r) { Add(QStringLiteral("SubLeave(%1)").arg(r)); }, direct);
        connect(
            bus, &B::signal_IServiceQZSubClassRoomTextCallback_OnAllForbidTextChanged, this,
            [this](bool on) { Add(QStringLiteral("AllForbid(%1)").arg(on ? 1 : 0)); }, direct);
        connect(
            bus, &B::signal_IServiceQZSubClassRoomTextCallback_OnUserForbidTextChanged, this,
            [this](USERID uid, bool on) {
                Add(QStringLiteral("UserForbid(%1,%2)").arg(uid).arg(on ? 1 : 0));
            },
            direct);
        connect(
            bus, &B::signal_IServiceQZSubClassRoomTextCallback_OnRecvSubClassTextMessage, this,
            [this](USERID uid, QString name, int role, unsigned long long time, QString text, QString font,
                   bool history) {
                Add(QStringLiteral("SubText(%1,%2,%3,%4,%5,%6,%7)")
                        .arg(uid)
                        .arg(name)
                        .arg(role)
                        .arg(time)
                        .arg(text, font)
                        .arg(history ? 1 : 0));
            },
            direct);
        connect(
            bus, &B::signal_IServiceQZRoomTextCallback_OnRecvBinaryMessage, this,
            [this](QString path, QString ext, QString md5, COURSEID id, bool ok) {
                Add(QStringLiteral("Bin(%1,%2,%3,%4,%5)").arg(path, ext, md5).arg(id).arg(ok ? 1 : 0));
            },
            direct);
    }

    QStringList Take()
    {
        // The swap empties the store under the lock, so a line comes back from one Take; the kept
        // hand lists stay.
        std::lock_guard<std::mutex> g(m_lock);
        QStringList out;
        out.swap(m_lines);
        return out;
    }
    QSharedPointer<IQZRemoteUserList> OnMic()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_onMic;
    }
    QSharedPointer<IQZRemoteUserList> HandUp()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_handUp;
    }

private:
    void Add(const QString& line)
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_lines << line;
    }

    std::mutex m_lock;
    QStringList m_lines;
    QSharedPointer<IQZRemoteUserList> m_onMic;
    QSharedPointer<IQZRemoteUserList> m_handUp;
};
