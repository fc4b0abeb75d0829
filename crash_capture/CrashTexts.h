#pragma once

#include <QByteArray>
#include <QString>

// The texts a crash hands to the programs it starts, checked when they are
// collected: the handler only copies them.
namespace crashtrap {

// The user id for "/uid=": the decimal form of a 64-bit number; an empty
// answer is "0", and so is anything else, with *refused set.
QString CheckedUserId(const QString& answer, bool* refused);

// A login name or classroom for the restart text. Blanks would start a
// switch of their own in the restarted program's parameters, so a text with
// blanks or control characters, or longer than kMaxRestartText, is refused.
constexpr int kMaxRestartText = 256;
bool IsSafeRestartText(const QString& text);

// The restarted program's one parameter: Base64 (standard alphabet, padded)
// of the UTF-8 text "/loginname=N /loginpw= /logSend /enterclassroom=C ".
// The password stays empty: a command line is readable by every local user.
QByteArray RestartParameter(const QString& loginName, const QString& classroom);

} // namespace crashtrap
