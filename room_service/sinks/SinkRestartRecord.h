#pragma once

#include <QString>
#include <memory>
#include <mutex>

// The classroom sink's restart record job: the course record
// ("RESTARTINFO" / "enterclassjson") that lets the client enter the class
// again after a restart, saved at the enter request and written once the
// entry's answer is handled, at its time-out or at the leave.
//
// Threads: saved on the sink's; written on the interface thread, where a
// settings write is kept at once and reaches the disk from the settings
// writer (a synced file replace takes tens of milliseconds): the enter
// request does not wait for the disk. The record written at the leave
// comes before the client's clearing of it; a write still on its way
// lands first or not at all.
class SinkRestartRecord
{
public:
    // A room initialised again writes its record again.
    void Reset();
    void Save(const QString& courseJson);
    // Writes the saved record on the interface thread (the caller's when it
    // is that thread); after the leave's write, nothing.
    void WritePending();
    // The leave's write, on the caller's thread; later ones are dropped.
    void WriteAtLeave();

private:
    struct HandOff
    {
        std::mutex lock;
        QString pending;
        bool saved = false;   // pending is to be written
        bool due = false;     // a write of it is queued
        bool written = false; // the leave wrote it: later ones are dropped
    };
    static void Write(const std::shared_ptr<HandOff>& record, bool leaving);

    std::shared_ptr<HandOff> m_record = std::make_shared<HandOff>();
};
