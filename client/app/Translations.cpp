/*
 * Picks the Qt catalogue resource of a language, such as lang_En.qm for "En", and falls back to
 * English.
 */
#include "app/Translations.h"

#include "log/LogManager.h"

#include <QTranslator>

namespace translations {

QString CatalogueOf(const QString& lang)
{
    return QStringLiteral(":/qm/res/lang/lang_%1.qm").arg(lang);
}

bool LoadProgramCatalogue(QTranslator& translator, const QString& lang)
{
    if (translator.load(CatalogueOf(lang))) {
        return true;
    }
    const QString english = QStringLiteral("En");
    QZ_LOG(LogLevel::Info, QStringLiteral("no catalogue for language %1: English texts shown").arg(lang));
    // When "En" itself failed, it is not tried a second time.
    return lang != english && translator.load(CatalogueOf(english));
}

} // namespace translations
