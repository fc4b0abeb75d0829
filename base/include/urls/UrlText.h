#pragma once

#include "common/QZExport.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>

// Text helpers shared by the address builders.
namespace UrlText {

// The UTF-8 bytes with every byte except letters, digits and "-._~" written
// as "%XX" (upper-case hexadecimal).
QZ_API QString Encode(const QString& value);

// Fills "%1" ... "%99" of form with values[0] ... in one pass, so that a
// value holding "%2" (an encoded "+" is "%2B") is never filled again.
// Placeholders beyond the values stay as they are.
QZ_API QString Fill(const QString& form, const QStringList& values);

using Pairs = QList<QPair<QString, QString>>;
// key=value joined with "&", values as they are (the text a signature covers).
QZ_API QString JoinRaw(const Pairs& pairs);
// The same with every value encoded (the text an address carries).
QZ_API QString JoinEncoded(const Pairs& pairs);

// The clocks the builders read: the server-corrected one (time service) and
// the local one, in seconds since 1970.
QZ_API qint64 ServerSeconds();
QZ_API qint64 LocalSeconds();
using Clock = std::function<qint64()>;
// Replaces the clocks (tests pin them for fixed vectors); an empty function
// restores the real one.
QZ_API void SetClocks(Clock server, Clock local);

} // namespace UrlText
