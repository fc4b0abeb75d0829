#pragma once

// The installer's payload: one 7z archive of the install tree, appended to
// the QZSetup program with a fixed-size trailer at the very end:
//   magic "TVPAYLD1" | offset u64 | size u64 | entries u64 | unpacked u64 |
//   SHA-256 of the archive bytes (32) | magic "TVPAYLD1"
// (integers little-endian, 80 bytes in all). Packing and unpacking go
// through libarchive, which streams: no solid block is held in memory.
//
// Unpacking is the one place outside input meets the install folder, so it
// refuses every entry that could land outside the target (absolute names,
// "..", control characters), links and special files, and writes into a
// private staging folder inside the target that is moved into place only
// once every entry is whole. A refused or failed unpack leaves the target
// as it was.
//
// Threads: plain functions; any thread, one call per target at a time.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

namespace setup {

constexpr char kPayloadMagic[] = "TVPAYLD1";
constexpr int kPayloadTrailerSize = 80;

struct PayloadTrailer
{
    uint64_t offset = 0;
    uint64_t size = 0;
    uint64_t entries = 0;
    uint64_t unpackedBytes = 0;
    QByteArray sha256; // 32 bytes
};

struct PackStats
{
    uint64_t entries = 0;
    uint64_t unpackedBytes = 0;
};

// Packs the tree under folder (entries named relative to it, folders first
// in sorted order) into a new 7z archive. level 0 stores, 1 is the fast
// level, 9 the smallest. A link is stored as the file it names when that
// file lies inside folder, else packing fails; special files fail too.
bool PackTree(const QString& folder, const QString& archivePath, int level, PackStats* stats, QString* error);

QByteArray EncodePayloadTrailer(const PayloadTrailer& trailer);
bool DecodePayloadTrailer(const QByteArray& bytes, PayloadTrailer* trailer);

// output = program bytes, archive bytes, trailer.
bool AttachPayload(const QString& programPath, const QString& archivePath, const PackStats& stats,
                   const QString& outputPath, QString* error);

// The trailer of a file with a payload; false when there is none or it does
// not fit the file.
bool ReadPayloadTrailer(const QString& path, PayloadTrailer* trailer, QString* error = nullptr);

// Whether the payload of programPath reads whole and has the digest its
// trailer names; else why not in *error. A silent install checks it before
// it writes anything.
bool PayloadDigestMatches(const QString& programPath, QString* error = nullptr);

// Copies the payload of programPath (normally /proc/self/exe) out to
// archivePath and checks its digest: 0, 121 when the program carries no
// payload, 122 when it cannot be written or its digest is wrong (the file
// is removed then).
int WritePayloadFile(const QString& programPath, const QString& archivePath,
                     PayloadTrailer* trailer = nullptr);

// ---- unpacking

// Error results of the walk, numbered as the 7z reader's codes.
constexpr int kUnzipOk = 0;
constexpr int kUnzipDataError = 1;
constexpr int kUnzipCrcError = 3;
constexpr int kUnzipFail = 11;

struct UnzipOptions
{
    // Called as (index, count) before each entry, from 0.
    std::function<void(int index, int count)> progress;
    // The number of entries when known (the trailer's); else the archive is
    // walked once more to count them.
    int64_t entryCount = -1;
    // Where failures go; default ReportInstallError.
    std::function<void(int code, const QString& text)> report;
    // The message shown to the user on the failures that stop the walk;
    // default none (the silent path).
    std::function<void(const QString& text)> showMessage;
    // Filled, when set, once everything is in place: the files and the
    // folders the archive put there, relative to the target, so an install
    // lists what it wrote and never what was there before.
    QStringList* unpackedFiles = nullptr;
    // Set, when given, to why the unpacking stopped, for the user.
    QString* reason = nullptr;
    QStringList* unpackedFolders = nullptr;
    // Called once every entry is unpacked and checked and the tree is known
    // to fit the target (no folder where a file goes, nor the reverse),
    // right before the first entry moves into place: what must not run
    // while its files are replaced is ended here. False abandons the
    // unpacking with nothing moved.
    std::function<bool()> beforeMove;
};

// Unpacks every entry of archivePath into the existing targetFolder. True
// exactly when every entry was read, checked and moved into place. *result
// gets the last walk result (kUnzip*).
bool Unzip7zip(const QString& archivePath, const QString& targetFolder, const UnzipOptions& options,
               int* result = nullptr);

// The installer's progress value for entry i of n: trunc(trunc(i*100/n)*0.9);
// the window is told only when it is above 10.
int UnzipProgressPercent(int index, int count);

} // namespace setup
