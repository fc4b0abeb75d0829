#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

// Reading the JSON lines the diagnostic probes print, and what the
// start-up probes make of them.
//
// Threads: plain values; any thread, one owner at a time.
namespace probeoutput {

// Output of a child process cut into lines at each line feed. Lines come
// back trimmed; empty ones are dropped. A line that grows past maxLineBytes
// without its line feed is dropped whole (logged once), so a child that
// never ends a line cannot fill the memory.
class LineBuffer
{
public:
    static constexpr int kDefaultMaxLineBytes = 1024 * 1024;

    explicit LineBuffer(int maxLineBytes = kDefaultMaxLineBytes) : m_maxLineBytes(maxLineBytes) {}
    QList<QByteArray> Append(const QByteArray& data);
    // What follows the last line feed, trimmed, and the buffer emptied.
    QByteArray TakeRest();
    void Clear();
    int PendingBytes() const { return m_pending.size(); }
    int DroppedLines() const { return m_dropped; }

private:
    int m_maxLineBytes = kDefaultMaxLineBytes;
    QByteArray m_pending;
    bool m_discarding = false;
    int m_dropped = 0;
};

// The record the network probe's line turns into: "probeResultReceived"
// for a "pingReply", "probeEventReceived" for any other object,
// "invalidChildOutput" for a line that is not a JSON object.
QJsonObject NetworkProbeRecord(const QByteArray& line);

// What one line of the CDN probe is.
enum class CdnLineKind
{
    Invalid = 1, // not a JSON object
    Log,         // "type" "log"
    Result,      // "type" "result"
    FinalScores, // the probe's own result form: no "type", "scores" present
    Unknown,     // any other "type"
};
CdnLineKind ClassifyCdnLine(const QByteArray& line);

// The probe's own result form wrapped as a result line: {"type": "result",
// "probe_result": the object as compact JSON text}.
QByteArray WrapFinalScores(const QByteArray& line);

// The CDN result upload body from a result line.
enum class UploadBody
{
    Ok = 1,
    LineInvalid,        // the line is not a JSON object
    ProbeResultNotText, // its "probe_result" is not a text
    ProbeResultInvalid, // that text is not a JSON object
};
UploadBody BuildCdnUploadBody(const QString& line, quint64 relId, int roleStyle, QByteArray* body,
                              QString* probeResultText = nullptr);

} // namespace probeoutput
