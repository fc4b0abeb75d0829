#pragma once

#include "common/QZExport.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

// Files replaced whole (written, synced, renamed into place) or removed, on one writer
// thread of the process, in the order they were queued: a sync waits on the
// disk, which a busy machine's other writers may hold for long, so the
// interface thread never makes one.
//
// A read through Read sees what is queued: a read after a queued write
// finds it.
//
// Threads: Replace from any thread; done runs on context's thread (not at
// all when context is gone first). Drain waits, for tests and the
// program's end only.
namespace diskqueue {

using Done = std::function<void(bool ok, const QString& error)>;

QZ_API void Replace(const QString& path, const QByteArray& bytes, QObject* context = nullptr, Done done = {});
// As Replace, the file owner-only from its first byte (a secret is never
// readable by others on the way).
QZ_API void ReplaceSecret(const QString& path, const QByteArray& bytes, QObject* context = nullptr,
                          Done done = {});
// Removes the file in the queue's order (a removal after a replacement
// still queued is not undone by it); ok when no file is left.
QZ_API void Remove(const QString& path, QObject* context = nullptr, Done done = {});
// True once everything queued before the call is on disk.
QZ_API bool Drain(int timeoutMs);
// The file as it will be once the queue has written it: the bytes of the
// last replacement still queued, else the file's own. False when no file
// will be there (a removal queued, or none and nothing queued) or it
// cannot be read. Never waits for the writer.
QZ_API bool Read(const QString& path, QByteArray* bytes);

} // namespace diskqueue
