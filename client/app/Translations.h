#pragma once

#include <QString>

class QTranslator;

// The program's own catalogue of a language code. Only some languages have
// one; any other code shows the English texts rather than raw keys.
//
// Threads: GUI thread, at start-up.
namespace translations {

// The resource of the catalogue of lang.
QString CatalogueOf(const QString& lang);
// Loads lang's catalogue into translator, or English (with one log line)
// when lang has none; false when neither loads.
bool LoadProgramCatalogue(QTranslator& translator, const QString& lang);

} // namespace translations
