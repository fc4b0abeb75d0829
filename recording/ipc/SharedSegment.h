#pragma once

// A named shared-memory segment of this user's with a lock of its own that
// never waits without a bound: a System V segment (the kernel counts who is
// attached, also for a process that died) whose first 64 bytes hold a
// robust process-shared mutex; the caller's bytes follow. The SysV key is a
// hash of the name, and the name's full hash is kept inside to tell a
// colliding foreign segment from ours.
//
// Rules every user keeps:
// - made exclusively and owner-only (0600); one that exists is used only
//   when this user made it and it is ours;
// - a lock whose holder died (process or thread) counts as obtained by the
//   next one who asks;
// - every lock is a SegmentLock, held only inside one scope;
// - the last one to detach removes the segment, under the lock, so one who
//   attaches meanwhile either counts or finds it gone; a detach that cannot
//   get the lock in time detaches without it, says why in the log and
//   leaves the removal to the next creator;
// - a segment nobody is attached to (its last holder died) is taken over by
//   the next creator.
//
// Threads: one object is used by one thread at a time; the lock orders the
// objects, in this process and others, that share one name.

#include <QString>
#include <cstdint>

class SegmentLock;

class SharedSegment
{
public:
    // How long a detach waits for the lock before it goes without it.
    static constexpr int kDetachLockMs = 500;
    // How long a reader's or writer's step waits: far beyond one copy of
    // the largest frame on a loaded machine.
    static constexpr int kStepLockMs = 2000;
    // A writer on a program's GUI thread (the tool's browser thread) skips
    // a frame rather than stall: well past one copy, short for a paint.
    static constexpr int kWriteLockMs = 250;

    explicit SharedSegment(QString name);
    ~SharedSegment();
    SharedSegment(const SharedSegment&) = delete;
    SharedSegment& operator=(const SharedSegment&) = delete;

    // A new segment of `size` bytes, zero-filled; false when the name is
    // held by anyone (errorString says so) or cannot be made.
    bool create(int size);
    // The existing segment of that name; false when there is none or it is
    // not this user's own.
    bool attach();
    // Idempotent. Removes the segment when this was its last holder.
    void detach();

    bool isAttached() const { return m_block != nullptr; }
    const QString& name() const { return m_name; }
    // The caller's part.
    void* data() const;
    int size() const { return m_size; }
    QString errorString() const { return m_error; }
    // Whether this process could attach to the name now (a test's look).
    static bool Exists(const QString& name);

private:
    friend class SegmentLock;
    struct Block;
    enum class Opened : int
    {
        Done = 1,
        Gone = 2,  // removed as we came (try again or give up)
        Held = 3,  // create only: someone holds it
        Error = 4, // m_error says why
    };
    Opened openExisting(int id, bool forCreate);
    bool map(int id);
    void unmap();
    // 0 when obtained, else the wait's error code.
    int lock(int waitMs);
    void unlock();

    QString m_name;
    int m_key = 0;
    std::uint64_t m_hash = 0;
    int m_id = -1;
    Block* m_block = nullptr;
    int m_size = 0;
    QString m_error;
};

// The one way to hold a segment's lock: taken in the constructor (waiting at
// most waitMs), let go in the destructor.
class SegmentLock
{
public:
    SegmentLock(SharedSegment& segment, int waitMs = SharedSegment::kStepLockMs);
    ~SegmentLock();
    SegmentLock(const SegmentLock&) = delete;
    SegmentLock& operator=(const SegmentLock&) = delete;

    explicit operator bool() const { return m_error == 0; }
    // The wait's error code (ETIMEDOUT, EDEADLK, EINVAL when detached).
    int error() const { return m_error; }

private:
    SharedSegment& m_segment;
    int m_error = 0;
};
