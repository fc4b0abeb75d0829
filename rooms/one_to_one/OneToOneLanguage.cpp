#include "OneToOneLanguage.h"

#include "log/LogManager.h"

#include <QTranslator>

namespace one_to_one {

QString CataloguePath(const QString& lang)
{
    return QStringLiteral(":/qm/res/lang/lang1V1_%1.qm").arg(lang);
}

bool LoadCatalogue(QTranslator* translator, const QString& lang)
{
    QString code = lang;
    if (code != QLatin1String("En") && code != QLatin1String("Cn")) {
        QZ_LOG(LogLevel::Info, QStringLiteral("no one-to-one catalogue for \"%1\": En instead").arg(lang));
        code = QStringLiteral("En");
    }
    if (!translator->load(CataloguePath(code))) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("cannot load %1").arg(CataloguePath(code)));
        return false;
    }
    return true;
}

} // namespace one_to_one
