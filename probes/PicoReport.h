#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// pico-speed's options, the processor report's reading and the two output
// forms.
//
// Threads: any (plain values).
namespace picospeed {

constexpr const char* kVersion = "1.0.1";
constexpr const char* kReleaseDate = "2025.1.7";

struct Options
{
    bool version = false; // "--version" came before anything was run
    bool json = false;
    bool cpu = false;
    bool disk = false;
};
// Whole, case-sensitive words; "--version" stops the reading where it stands;
// no test word means both tests.
Options ParseOptions(const QStringList& args);

struct CpuResult
{
    bool ran = false; // the benchmark ran to its end
    QString model;
    int memoryMb = 0;
    int score = 0;
};
// The benchmark report: the first line naming Intel, AMD or Xeon (not
// "Family") is the model; "RAM size:" the memory; the digits ending the
// last "Tot:" line the score.
void ParseCpuReport(const QByteArray& report, CpuResult* result);

struct DiskResult
{
    bool ok = false;
    QString model = QStringLiteral("Unknown");
    int latencyUs = 0;
    int score = 0;
};

// A JSON string: quotes, backslashes and control characters escaped.
QByteArray JsonString(const QString& text);
// The closing object, one member a line.
QByteArray JsonObject(const CpuResult* cpu, const DiskResult* disk);
// The text lines of each part.
QByteArray CpuText(const CpuResult& cpu);
QByteArray DiskText(const DiskResult& disk);

} // namespace picospeed
