/*
 * Turns a crash dump file back into a CrashDump. ReadDump loads the whole file, checks its magic
 * and version, then walks the records, each a head with kind and size followed by its payload, and
 * ReadRecord stores each payload in the output. A file that breaks off inside a record still
 * counts as read if an info record came before; the complete flag, set by the End record, tells a
 * whole dump from such a one. A payload of the wrong size fails the read, and the output then
 * keeps what was filled so far.
 */
#include "crash/CrashDump.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace crash {
namespace {

// A dump holds 64 KiB of stack and the process's maps; anything far bigger
// is not one of ours.
constexpr uint64_t kMaxDumpBytes = 64ull * 1024 * 1024;
constexpr size_t kHeaderBytes = 16;
// The kind is at offset 0 and the payload size at offset 8; the four bytes between are not read.
constexpr size_t kRecordHeadBytes = 16;
constexpr size_t kInfoBytes = 40;
constexpr size_t kThreadEntryBytes = 24;

// Copies instead of casting the pointer, because a maps text of any length can leave the records
// after it unaligned. T must be trivially copyable.
template <typename T> T Load(const uint8_t* p)
{
    T v{};
    memcpy(&v, p, sizeof(T));
    return v;
}

bool Fail(std::string* error, const std::string& text)
{
    if (error) {
        *error = text;
    }
    return false;
}

bool ReadInfo(const uint8_t* p, uint64_t size, CrashDump* out)
{
    // Only a lower bound, so a longer info record is accepted and its extra bytes ignored.
    if (size < kInfoBytes) {
        return false;
    }
    out->signal = Load<int32_t>(p);
    out->code = Load<int32_t>(p + 4);
    out->faultAddress = Load<uint64_t>(p + 8);
    out->pid = Load<int32_t>(p + 16);
    out->tid = Load<int32_t>(p + 20);
    out->unixSeconds = Load<int64_t>(p + 24);
    out->utcOffsetSeconds = Load<int32_t>(p + 32);
    return true;
}

// u64 count, then count u64 values.
bool ReadCountedU64(const uint8_t* p, uint64_t size, std::vector<uint64_t>* values)
{
    if (size < 8) {
        return false;
    }
    const uint64_t count = Load<uint64_t>(p);
    // Dividing the size avoids the overflow of multiplying the count: 2^61 times 8 would wrap to 0
    // and pass. A payload of 24 bytes allows a count of at most 2. The check also bounds the
    // resize below.
    if (count > (size - 8) / 8) {
        return false;
    }
    values->resize(size_t(count));
    for (uint64_t i = 0; i < count; ++i) {
        (*values)[size_t(i)] = Load<uint64_t>(p + 8 + 8 * i);
    }
    return true;
}

bool ReadRecord(RecordKind kind, const uint8_t* p, uint64_t size, CrashDump* out)
{
    switch (kind) {
    case RecordKind::Info:
        return ReadInfo(p, size, out);
    case RecordKind::Registers:
        if (size != uint64_t(kRegisterCount) * 8) {
            return false;
        }
        out->registers.resize(kRegisterCount);
        memcpy(out->registers.data(), p, size_t(size));
        return true;
    case RecordKind::Backtrace:
        return ReadCountedU64(p, size, &out->frames);
    case RecordKind::Stack:
        // The first 8 bytes are the address of the first copied byte. A payload of exactly 8 is
        // valid and means an empty stack.
        if (size < 8) {
            return false;
        }
        out->stackStart = Load<uint64_t>(p);
        out->stack.assign(p + 8, p + size);
        return true;
    case RecordKind::Maps:
        out->maps.assign(reinterpret_cast<const char*>(p), size_t(size));
        return true;
    case RecordKind::Threads:
        if (size % kThreadEntryBytes != 0) {
            return false;
        }
        for (uint64_t at = 0; at < size; at += kThreadEntryBytes) {
            DumpThread t;
            t.tid = Load<int32_t>(p + at);
            const char* name = reinterpret_cast<const char*>(p + at + 8);
            // A name that fills all 16 bytes has no terminator, so the length is capped.
            t.name.assign(name, strnlen(name, 16));
            out->threads.push_back(t);
        }
        return true;
    case RecordKind::End:
        // Ends the loop in ReadDump; bytes after this record are not looked at.
        out->complete = true;
        return true;
    }
    return true; // a kind of a later version: skipped
}

} // namespace

const char* RegisterName(int index)
{
    static const char* const kNames[kRegisterCount] = {
        "r8",  "r9",  "r10", "r11", "r12", "r13",    "r14",    "r15", "rdi",    "rsi",     "rbp", "rbx",
        "rdx", "rax", "rcx", "rsp", "rip", "eflags", "csgsfs", "err", "trapno", "oldmask", "cr2"};
    return index >= 0 && index < kRegisterCount ? kNames[index] : "";
}

bool ReadDump(const std::string& path, CrashDump* out, std::string* error)
{
    if (!out) {
        return Fail(error, "no output");
    }
    *out = CrashDump();
    // Opened at the end, so that tellg gives the file's size, which is checked before memory is
    // taken for it.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        return Fail(error, "cannot open " + path);
    }
    const std::streamoff length = in.tellg();
    if (length < 0 || uint64_t(length) > kMaxDumpBytes) {
        return Fail(error, "not a dump: size " + std::to_string(length));
    }
    in.seekg(0);
    std::vector<uint8_t> data(size_t(length), 0);
    if (!in.read(reinterpret_cast<char*>(data.data()), length)) {
        return Fail(error, "cannot read " + path);
    }
    if (data.size() < kHeaderBytes || memcmp(data.data(), kDumpMagic, 8) != 0) {
        return Fail(error, "not a dump: bad magic");
    }
    const uint32_t version = Load<uint32_t>(data.data() + 8);
    if (version != kDumpVersion) {
        return Fail(error, "unknown dump version " + std::to_string(version));
    }
    bool haveInfo = false;
    size_t at = kHeaderBytes;
    while (at + kRecordHeadBytes <= data.size() && !out->complete) {
        const auto kind = RecordKind(Load<uint32_t>(data.data() + at));
        const uint64_t size = Load<uint64_t>(data.data() + at + 8);
        at += kRecordHeadBytes;
        // The loop condition keeps at within the data, so the subtraction cannot wrap, while at +
        // size could for a damaged size.
        if (size > data.size() - at) {
            break; // cut short by the crash
        }
        if (!ReadRecord(kind, data.data() + at, size, out)) {
            return Fail(error, "malformed record " + std::to_string(uint32_t(kind)));
        }
        haveInfo = haveInfo || kind == RecordKind::Info;
        at += size_t(size);
    }
    // Info is the one record a dump must have; without the others their fields stay as the reset
    // above left them.
    if (!haveInfo) {
        return Fail(error, "no info record");
    }
    return true;
}

} // namespace crash
