// A log record's JSON text, any bytes, as the statistics channel reads it
// into the envelope it sends: an object as an object, anything else as a
// string. The envelope must carry exactly what Qt makes of the object it
// read, or the text itself; a difference stops the run.
#include "jsontext/JsonText.h"
#include "report/RealLogModel.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void Expect(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "log record fuzz: %s\n", what);
        std::abort();
    }
}

// The object as it reads back from Qt's own text of it (a number too large
// for a double is written as null, for one).
QJsonObject AsWritten(const QJsonObject& object)
{
    return QJsonDocument::fromJson(QJsonDocument(object).toJson(QJsonDocument::Compact)).object();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Never started: no worker, only the envelope.
    static RealLogModel* channel = new RealLogModel;

    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    const QJsonDocument parsed = jsontext::Parse(text.toUtf8());

    const QString envelope = channel->MakeLogJson(1700000000123ull, "fuzz_record", "log_message", text);
    const QJsonDocument read = QJsonDocument::fromJson(envelope.toUtf8());
    Expect(read.isObject(), "the envelope is not a JSON object");
    const QJsonValue member = read.object().value(QStringLiteral("log_message"));
    if (parsed.isObject()) {
        Expect(member.toObject() == AsWritten(parsed.object()), "the envelope changed the record");
    } else {
        Expect(member.isString() && member.toString() == text, "the envelope changed the text");
    }
    Expect(read.object().value(QStringLiteral("log_type")).toString() == QLatin1String("fuzz_record"),
           "the envelope lost the record's name");
    return 0;
}
