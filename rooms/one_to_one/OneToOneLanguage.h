#pragma once

#include <QString>

class QTranslator;

// The one-to-one room's catalogue, ":/qm/res/lang/lang1V1_<lang>.qm", for
// the interface language: En and Cn exist, any other code loads En (one log
// line says so).
//
// Threads: GUI thread.
namespace one_to_one {

// The catalogue's resource path for a language code.
QString CataloguePath(const QString& lang);
// The catalogue to load for a language code: its own, or En's (logged).
QString CatalogueFor(const QString& lang);
// Loads the catalogue into translator; false when not even En loads.
bool LoadCatalogue(QTranslator* translator, const QString& lang);

} // namespace one_to_one
