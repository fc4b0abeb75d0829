#pragma once

#include <QList>
#include <QPair>
#include <QString>

class QJsonObject;

// The encoded-call list a page hands to QzJs_get_encode, and the small file
// helper the test-mode banner embeds its pictures with. Failures are the
// boolean result only; nothing is logged here.
//
// Threads: no state; any thread.

// (type, value text): the value is the compact JSON text of the call's data
// object.
using CommandOption = QPair<QString, QString>;
using CommandOptionList = QList<CommandOption>;

// Appends one pair per element of a JSON array of {"type", "value"} objects,
// in array order. False on a syntax error, on the first element that is
// refused (earlier pairs stay), and when the list ends up empty.
bool ParseCommandOptionList(const QString& text, CommandOptionList& list);
// "type" a non-empty string, "value" present (taken as an object: anything
// else counts as {}).
bool ParseCommandOption(const QJsonObject& object, CommandOption& pair);

// The whole file as standard Base64 without line breaks; false for a null
// path, a missing or unreadable file, or one of 4 GiB or more.
bool ReadFileAsBase64(const QString& path, QString& out);
