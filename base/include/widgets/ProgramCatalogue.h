#pragma once

#include "common/QZExport.h"

#include <QString>

class QTranslator;

// The program's text catalogues that windows made again and again (a
// room's board with each room) need. Each install or removal of a
// catalogue sends a language change to every widget of the program and
// repaints every window, so a family's catalogue (its file's name without
// the language) is installed once and kept for the program's life; asking
// for the family in another language swaps it.
//
// Threads: GUI thread only.
namespace programcatalogue {

// Installs the catalogue file for family unless it is already the
// family's; false (and nothing changed) when the file does not load.
QZ_API bool Use(const QString& family, const QString& file);

// The file in use for family, empty when none.
QZ_API QString InUse(const QString& family);

// The catalogue installed for family; null when none.
QZ_API const QTranslator* Translator(const QString& family);

} // namespace programcatalogue
