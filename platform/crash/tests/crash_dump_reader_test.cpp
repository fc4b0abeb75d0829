// The dump reader on files a crash may leave behind: cut short anywhere,
// or not a dump at all. It never reads past the file and says why it refuses.
#include "crash/CrashDump.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// Builds a 16-byte record header followed by the payload: the kind at offset 0, four zero bytes,
// then the size at offset 8. The claimed size is a separate argument so that a test can state a
// length the payload does not have.
QByteArray Record(crash::RecordKind kind, const QByteArray& payload, quint64 claimedSize)
{
    QByteArray r(16, '\0');
    const quint32 k = quint32(kind);
    memcpy(r.data(), &k, 4);
    memcpy(r.data() + 8, &claimedSize, 8);
    return r + payload;
}

QByteArray Record(crash::RecordKind kind, const QByteArray& payload)
{
    return Record(kind, payload, quint64(payload.size()));
}

// Gives 16 bytes: the magic, the version at offset 8 and four zero bytes.
QByteArray Header(quint32 version = crash::kDumpVersion)
{
    QByteArray h(crash::kDumpMagic, 8);
    h.append(reinterpret_cast<const char*>(&version), 4);
    h.append(4, '\0');
    return h;
}

QByteArray Info(int signal, quint64 address)
{
    QByteArray info(40, '\0');
    memcpy(info.data(), &signal, 4);
    memcpy(info.data() + 8, &address, 8);
    return info;
}

// Each call replaces the same d.dmp. The QFile closes on return, so the bytes are on disk before
// the caller hands the path to the reader.
QString WriteFile(const QTemporaryDir& dir, const QByteArray& bytes)
{
    const QString path = dir.path() + "/d.dmp";
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
    return path;
}

TEST(CrashDumpReader, WholeDumpAndEveryCutOfIt)
{
    QTemporaryDir dir;
    QByteArray frames(8, '\0');
    const quint64 two = 2;
    memcpy(frames.data(), &two, 8);
    // The explicit length 16 is needed because the literal holds zero bytes. After the count of 2
    // come two little-endian addresses, 0x10 and 0x20.
    frames.append(QByteArray("\x10\0\0\0\0\0\0\0\x20\0\0\0\0\0\0\0", 16));
    // One thread entry takes 24 bytes: the tid at offset 0 and a zero-padded name from offset 8.
    QByteArray thread(24, '\0');
    thread[0] = 7;
    memcpy(thread.data() + 8, "worker", 6);
    // Kind 77 has no enumerator; the reader must step over it by its size to reach the end record.
    const QByteArray whole = Header() + Record(crash::RecordKind::Info, Info(11, 0x1234)) +
                             Record(crash::RecordKind::Backtrace, frames) +
                             Record(crash::RecordKind::Maps, "00400000-00401000 r-xp x\n") +
                             Record(crash::RecordKind::Threads, thread) +
                             Record(crash::RecordKind(77), "later") + Record(crash::RecordKind::End, {});
    crash::CrashDump dump;
    std::string error;
    ASSERT_TRUE(crash::ReadDump(WriteFile(dir, whole).toStdString(), &dump, &error)) << error;
    EXPECT_TRUE(dump.complete);
    EXPECT_EQ(dump.signal, 11);
    EXPECT_EQ(dump.faultAddress, 0x1234u);
    EXPECT_EQ(dump.frames, (std::vector<uint64_t>{0x10, 0x20}));
    ASSERT_EQ(dump.threads.size(), 1u);
    EXPECT_EQ(dump.threads[0].tid, 7);
    EXPECT_EQ(dump.threads[0].name, "worker");

    // Cut after the info record: readable, not complete; before it: refused.
    const int infoEnd = 16 + 16 + 40;
    for (int cut = 0; cut < whole.size(); ++cut) {
        // infoEnd is 72, so a cut at 71 is refused and one at 72 reads. The dump still holds
        // complete as true from the whole read, so even a refusal must clear it.
        const bool ok = crash::ReadDump(WriteFile(dir, whole.left(cut)).toStdString(), &dump, &error);
        EXPECT_EQ(ok, cut >= infoEnd) << "cut " << cut;
        EXPECT_FALSE(dump.complete) << "cut " << cut;
    }
}

TEST(CrashDumpReader, RefusesWhatIsNotADump)
{
    QTemporaryDir dir;
    const QByteArray info = Record(crash::RecordKind::Info, Info(6, 0));
    // These records state their true sizes, so refusal must come from the content: 24 bytes is 3
    // registers, not 23, and 30 is no multiple of the 24-byte thread entry.
    struct Case
    {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"other magic", QByteArray("MZ\x90\0\3\0\0\0\4\0\0\0\0\0\0\0", 16) + info},
        {"later version", Header(2) + info},
        {"short info", Header() + Record(crash::RecordKind::Info, QByteArray(12, '\0'))},
        {"registers of another size",
         Header() + info + Record(crash::RecordKind::Registers, QByteArray(24, '\0'))},
        {"frame count past the record",
         Header() + info + Record(crash::RecordKind::Backtrace, QByteArray("\xff\xff\xff\xff\0\0\0\0", 8))},
        {"ragged thread list", Header() + info + Record(crash::RecordKind::Threads, QByteArray(30, '\0'))},
        {"no info record", Header() + Record(crash::RecordKind::End, {})},
    };
    for (const Case& c : cases) {
        crash::CrashDump dump;
        std::string error;
        EXPECT_FALSE(crash::ReadDump(WriteFile(dir, c.bytes).toStdString(), &dump, &error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
    // A size field far past the end is a dump cut short, not a reason to read on.
    crash::CrashDump dump;
    // The payload starts at offset 88; adding this size in 64 bits wraps to 87, which a naive end
    // check would accept.
    const QByteArray huge = Header() + info + Record(crash::RecordKind::Maps, "abc", ~0ull);
    EXPECT_TRUE(crash::ReadDump(WriteFile(dir, huge).toStdString(), &dump, nullptr));
    EXPECT_TRUE(dump.maps.empty());
    // With a null error pointer, a refusal must still return false without storing a reason.
    EXPECT_FALSE(crash::ReadDump((dir.path() + "/missing").toStdString(), &dump, nullptr));
}

} // namespace
