#pragma once

#include "ZipFixture.h"

#include <QString>
#include <string>

namespace fixture {

std::u16string U16(const QString& text);
QString Q(const char16_t* text);

// A current-form single: names, panel pictures, one frame "<stem>.png".
QByteArray Single(quint64 id, int vdType = 7);
// The package's files as archive entries: data.json, thumbnail.png,
// cover.png and each content/<frame>.
std::vector<zipfixture::Entry> Package(const QByteArray& dataJson, const QStringList& frames,
                                       bool withCover = true);
// The same files written into a folder.
bool WriteFolder(const QString& folder, const QByteArray& dataJson, const QStringList& frames,
                 bool withCover = true);

} // namespace fixture
