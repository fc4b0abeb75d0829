/*
 * Keeps at most one translation file installed for each family and lets it be swapped while the
 * program runs. Use loads and installs a file and records it in one static table; InUse and
 * Translator read that table, where a translator that went with the application shows as null.
 */
#include "widgets/ProgramCatalogue.h"

#include "log/LogManager.h"

#include <QCoreApplication>
#include <QHash>
#include <QPointer>
#include <QTranslator>

namespace programcatalogue {
namespace {

struct Installed
{
    QString file;
    // Goes with the application.
    QPointer<QTranslator> translator;
};

QHash<QString, Installed>& Families()
{
    static QHash<QString, Installed> families;
    return families;
}

} // namespace

bool Use(const QString& family, const QString& file)
{
    Installed& installed = Families()[family];
    if (installed.translator != nullptr && installed.file == file) {
        return true;
    }
    // Loaded before the old one is removed, so a failed load leaves the family's earlier
    // translation in use.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(file, QString(), QString(), QString())) {
        QZ_LOG(LogLevel::Warning, QStringLiteral("cannot load %1").arg(file));
        delete translator;
        return false;
    }
    if (installed.translator != nullptr) {
        QCoreApplication::removeTranslator(installed.translator);
        delete installed.translator.data();
    }
    QCoreApplication::installTranslator(translator);
    installed.file = file;
    installed.translator = translator;
    return true;
}

QString InUse(const QString& family)
{
    // value() adds no entry for an unknown family, unlike the [] in Use.
    const Installed installed = Families().value(family);
    return installed.translator != nullptr ? installed.file : QString();
}

const QTranslator* Translator(const QString& family)
{
    return Families().value(family).translator.data();
}

} // namespace programcatalogue
