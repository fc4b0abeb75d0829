#pragma once

#include "records/LentRecords.h"
#include "records/QZCourse.h"
#include "records/QZUser.h"

#include <cstddef>
#include <mutex>
#include <utility>

// A record (the course, the user) that the room's owner lends to the room
// for as long as it holds the room: the owner frees it once UninitQZRoom
// returns, while the room's worker threads may still run jobs queued
// before (their joins are left to the room ends' thread, so that the
// interface thread waits on none of them). Each read goes through
// operator-> and holds the record's lock for that one call only; Release,
// called on the owner's thread as it lets go, swaps in the stand-in under
// the same lock, so a job that runs later reads the stand-in's empty
// values, never freed memory, and the owner waits at most for a getter in
// progress, never for a job. Every borrowed record shares one lock: a
// read of two records at once (the user's id and the course's role in one
// log line, one thread; the course then the user, another) then takes no
// lock order between them.
namespace borrowed {
// The records layer's lock, which the owner's writes to a lent record take
// too (records/LentRecords.h).
inline std::recursive_mutex& RecordsLock()
{
    return lentrecords::Lock();
}
} // namespace borrowed

template <typename T> class BorrowedRecord
{
public:
    // standIn answers once the owner has let go; it must outlive every
    // reader (a record that is never freed).
    BorrowedRecord(const T* lent, const T* standIn)
        : m_record(lent), m_standIn(standIn), m_lent(lent != nullptr)
    {
    }
    BorrowedRecord(const BorrowedRecord&) = delete;
    BorrowedRecord& operator=(const BorrowedRecord&) = delete;

    class Access
    {
    public:
        // The record is read once the lock is held (the members' order).
        Access(std::recursive_mutex& lock, const T* const& record) : m_guard(lock), m_record(record) {}
        const T* operator->() const { return m_record; }
        const T* get() const { return m_record; }

    private:
        std::unique_lock<std::recursive_mutex> m_guard;
        const T* m_record;
    };

    // The record (or the stand-in) for the length of the expression.
    Access operator->() const { return Lock(); }
    // The same for a block that hands the record on to a helper; such a
    // block takes no other lock (the reads of other threads may hold one).
    Access Lock() const { return Access(borrowed::RecordsLock(), m_record); }

    // From here on every read answers from the stand-in.
    void Release()
    {
        std::lock_guard<std::recursive_mutex> guard(borrowed::RecordsLock());
        if (m_lent) {
            m_record = m_standIn;
        }
    }

    // Whether a record was lent at all: a room made without one keeps
    // skipping what needs it, and one whose record went reads the stand-in.
    explicit operator bool() const { return m_lent; }
    friend bool operator==(const BorrowedRecord& r, std::nullptr_t) { return !r.m_lent; }
    friend bool operator!=(const BorrowedRecord& r, std::nullptr_t) { return r.m_lent; }
    friend bool operator==(std::nullptr_t, const BorrowedRecord& r) { return !r.m_lent; }
    friend bool operator!=(std::nullptr_t, const BorrowedRecord& r) { return r.m_lent; }

private:
    const T* m_record;
    const T* const m_standIn;
    const bool m_lent;
};

// The stand-ins of the course and the user: empty records, never freed (a
// job may run as late as the program's end).
namespace borrowed {

class EmptyCourse final : public QZCourse
{
public:
    bool ParseEnterClassJson(const QJsonObject&) override { return false; }
};

inline const IQZCourse* GoneCourse()
{
    static const IQZCourse* course = new EmptyCourse;
    return course;
}

inline const IQZUser* GoneUser()
{
    static const IQZUser* user = new QZUser;
    return user;
}

} // namespace borrowed
