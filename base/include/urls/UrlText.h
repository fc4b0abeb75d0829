#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>

// Text helpers shared by the address builders.
namespace UrlText {

// The UTF-8 bytes with every byte except letters, digits and "-._~" written
// as "%XX" (upper-case hexadecimal).
QString Encode(const QString& value);

// Fills "%1" ... "%99" of form with values[0] ... in one pass, so that a
// value holding "%2" (an encoded "+" is "%2B") is never filled again.
// Placeholders beyond the values stay as they are.
QString Fill(const QString& form, const QStringList& values);

using Pairs = QList<QPair<QString, QString>>;
// key=value joined with "&", values as they are (the text a signature covers).
QString JoinRaw(const Pairs& pairs);
// The same with every value encoded (the text an address carries).
QString JoinEncoded(const Pairs& pairs);

// The address with the values of secret query keys (password, tokens,
// tickets, codes, signatures) replaced by "***", for log lines.
QString RedactForLog(const QString& url);

// The clocks the builders read: the server-corrected one (time service) and
// the local one, in seconds since 1970.
qint64 ServerSeconds();
qint64 LocalSeconds();
using Clock = std::function<qint64()>;
// Replaces the clocks (tests pin them for fixed vectors); an empty function
// restores the real one.
void SetClocks(Clock server, Clock local);

} // namespace UrlText
