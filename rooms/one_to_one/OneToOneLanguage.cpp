#include "OneToOneLanguage.h"

#include "log/LogManager.h"

#include <QTranslator>

namespace one_to_one {

QString CataloguePath(const QString& lang)
{
    return QStringLiteral(":/qm/res/lang/lang1V1_%1.qm").arg(lang);
}

QString CatalogueFor(const QString& lang)
{
    if (lang == QLatin1String("En") || lang == QLatin1String("Cn")) {
        return CataloguePath(lang);
    }
    QZ_LOG(LogLevel::Info,
           QStringLiteral("no one-to-one catalogue for \"%1\": En instead").arg(lang.left(16)));
    return CataloguePath(QStringLiteral("En"));
}

bool LoadCatalogue(QTranslator* translator, const QString& lang)
{
    const QString path = CatalogueFor(lang);
    if (!translator->load(path)) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("cannot load %1").arg(path));
        return false;
    }
    return true;
}

} // namespace one_to_one
