// The door against Qt's own parser on any bytes: the same error and offset
// and, where Qt's own reading is sound, the same document; a refusal gives
// no document. Qt's own blocks
// are not the leak checker's business here; the door's are.
#include "LeakCheck.h"
#include "jsontext/JsonText.h"

#include <QByteArray>
#include <QJsonDocument>
#include <cstdint>
#include <cstdlib>

namespace {

QJsonDocument QtsReading(const QByteArray& text, QJsonParseError* error)
{
#ifdef TAVLO_LEAK_CHECKER
    __lsan_disable();
#endif
    QJsonDocument document = QJsonDocument::fromJson(text, error);
#ifdef TAVLO_LEAK_CHECKER
    __lsan_enable();
#endif
    return document;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), int(size));
    QJsonParseError door{};
    const QJsonDocument ours = jsontext::Parse(text, &door);
    QJsonParseError qt{};
    const QJsonDocument theirs = QtsReading(text, &qt);
    const bool refused =
        door.error == QJsonParseError::IllegalValue || door.error == QJsonParseError::DeepNesting;
    if (refused && (qt.error != door.error || qt.offset != door.offset)) {
        if (!ours.isNull()) {
            std::abort();
        }
        return 0;
    }
    if (door.error != qt.error || door.offset != qt.offset) {
        std::abort();
    }
    // Qt's removal of repeated members mixes them up in an object of 17 or
    // more (it keeps neither the last value nor, at times, an array); with
    // fewer than 16 names in the whole text its reading is the yardstick.
    if (text.count(':') < 16 && ours != theirs) {
        std::abort();
    }
    return 0;
}
