/*
 * Cuts a child process's raw output into lines and interprets them as JSON for the network and CDN
 * probes. LineBuffer holds an unfinished line between calls to Append; TakeRest collects what is
 * left at the end. NetworkProbeRecord maps one line to one record. For the CDN probe,
 * ClassifyCdnLine tells what a line is, WrapFinalScores brings the bare score form into the result
 * form, and BuildCdnUploadBody makes the upload from that form.
 */
#include "helpers/ProbeOutput.h"

#include "jsontext/JsonText.h"
#include "log/LogManager.h"
#include "roles/ClassRoles.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace probeoutput {

// Append("ab") returns nothing and keeps "ab"; Append("c\r\nd") then returns "abc" and keeps "d".
QList<QByteArray> LineBuffer::Append(const QByteArray& data)
{
    QList<QByteArray> lines;
    int start = 0;
    while (start <= data.size()) {
        const int feed = data.indexOf('\n', start);
        if (feed < 0) {
            break;
        }
        // This line feed ends the line being dropped, so the bytes before it are skipped and
        // collecting starts again after it.
        if (m_discarding) {
            m_discarding = false;
        } else {
            m_pending.append(data.constData() + start, feed - start);
            const QByteArray line = m_pending.trimmed();
            if (!line.isEmpty()) {
                lines.append(line);
            }
        }
        m_pending.clear();
        start = feed + 1;
    }
    // The length limit applies to an unfinished tail; a line whose feed arrives in the same data
    // is returned whatever its length.
    if (!m_discarding && start < data.size()) {
        m_pending.append(data.constData() + start, data.size() - start);
        if (m_pending.size() > m_maxLineBytes) {
            QZ_LOG(LogLevel::Warning,
                   QStringLiteral("probe line longer than %1 bytes dropped").arg(m_maxLineBytes));
            m_pending.clear();
            // Without this mark the rest of the long line would later come back as a line of its
            // own.
            m_discarding = true;
            ++m_dropped;
        }
    }
    return lines;
}

// While a long line is being dropped the result is empty, since its beginning is already gone.
QByteArray LineBuffer::TakeRest()
{
    const QByteArray rest = m_discarding ? QByteArray() : m_pending.trimmed();
    Clear();
    return rest;
}

// The count of dropped lines stays, so it covers the buffer's whole life.
void LineBuffer::Clear()
{
    m_pending.clear();
    m_discarding = false;
}

QJsonObject NetworkProbeRecord(const QByteArray& line)
{
    QJsonParseError error;
    const QJsonDocument document = jsontext::Parse(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return QJsonObject{{"event", "invalidChildOutput"},
                           {"raw", QString::fromUtf8(line)},
                           {"error", error.errorString()}};
    }
    const QJsonObject object = document.object();
    if (object.value(QStringLiteral("event")).toString() == QLatin1String("pingReply")) {
        // Going through a variant lets a target sent as a number come out as text too.
        return QJsonObject{{"event", "probeResultReceived"},
                           {"target", object.value(QStringLiteral("target")).toVariant().toString()},
                           {"rttMs", object.value(QStringLiteral("rttMs")).toInt(0)}};
    }
    return QJsonObject{{"event", "probeEventReceived"}, {"payload", object}};
}

namespace {

// Writes to object only on success.
bool ParseObject(const QByteArray& text, QJsonObject* object)
{
    QJsonParseError error;
    const QJsonDocument document = jsontext::Parse(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return false;
    }
    *object = document.object();
    return true;
}

} // namespace

CdnLineKind ClassifyCdnLine(const QByteArray& line)
{
    QJsonObject object;
    if (!ParseObject(line, &object)) {
        return CdnLineKind::Invalid;
    }
    // "type" is looked at before "scores", so an object with both is judged by its type; a type
    // that is not a text reads as empty and ends as Unknown.
    if (!object.contains(QStringLiteral("type"))) {
        return object.contains(QStringLiteral("scores")) ? CdnLineKind::FinalScores : CdnLineKind::Unknown;
    }
    const QString type = object.value(QStringLiteral("type")).toString();
    if (type == QLatin1String("log")) {
        return CdnLineKind::Log;
    }
    if (type == QLatin1String("result")) {
        return CdnLineKind::Result;
    }
    return CdnLineKind::Unknown;
}

QByteArray WrapFinalScores(const QByteArray& line)
{
    QJsonObject object;
    // On a line that is no object, object stays empty and the wrapped text is "{}", so callers
    // should classify the line first.
    ParseObject(line, &object);
    const QString text = QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
    return QJsonDocument(QJsonObject{{"type", "result"}, {"probe_result", text}})
        .toJson(QJsonDocument::Compact);
}

// body is written only with Ok, but probeResultText is already filled when the result is
// ProbeResultInvalid.
UploadBody BuildCdnUploadBody(const QString& line, quint64 relId, int roleStyle, QByteArray* body,
                              QString* probeResultText)
{
    QJsonObject result;
    if (!ParseObject(line.toUtf8(), &result)) {
        return UploadBody::LineInvalid;
    }
    const QJsonValue probeValue = result.value(QStringLiteral("probe_result"));
    if (!probeValue.isString()) {
        return UploadBody::ProbeResultNotText;
    }
    if (probeResultText) {
        *probeResultText = probeValue.toString();
    }
    QJsonObject probe;
    if (!ParseObject(probeValue.toString().toUtf8(), &probe)) {
        return UploadBody::ProbeResultInvalid;
    }
    QJsonObject upload{
        {"user_id", static_cast<double>(relId)},
        {"role", roleStyle == roles::kTeacher ? QStringLiteral("teacher") : QStringLiteral("student")}};
    if (probe.contains(QStringLiteral("domain_list"))) {
        // take also removes the list from probe, so it moves to the top level of the body and is
        // not sent twice.
        upload.insert(QStringLiteral("domain_list"), probe.take(QStringLiteral("domain_list")));
    }
    upload.insert(QStringLiteral("probe_result"), probe);
    *body = QJsonDocument(upload).toJson(QJsonDocument::Compact);
    return UploadBody::Ok;
}

} // namespace probeoutput
