#include "widgets/PlatformFaces.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>

namespace platformfaces {
namespace {

// The original platform's interface faces, by their Latin and Chinese
// names. A family the code names that is neither installed on a plain
// desktop nor a generic one belongs here (a source walk in the tests fails
// on one that is missing).
const char* const kNames[] = {
    "Microsoft YaHei",
    "Microsoft YaHei UI",
    "微软雅黑",
    "SimSun",
    "NSimSun",
    "宋体",
    "新宋体",
    "SimHei",
    "黑体",
    "PingFang SC",
};

void ApplyAtStart()
{
    // (A console program's application has no fonts.)
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        Apply();
    }
}

} // namespace

QStringList Names()
{
    QStringList names;
    for (const char* name : kNames) {
        names << QString::fromUtf8(name);
    }
    return names;
}

QString DesktopSans()
{
    return QFontInfo(QFont(QStringLiteral("sans-serif"))).family();
}

bool SerifFace(const QString& family)
{
    // (fontconfig's serif faces here: the DejaVu, Noto and Liberation serifs
    // and the URW stand-ins of the printer faces.)
    static const char* const kSerifFaces[] = {"Nimbus Roman", "C059",    "P052", "URW Bookman",
                                              "Times",        "Georgia", "Z003"};
    if (family.contains(QLatin1String("Serif"), Qt::CaseInsensitive) &&
        !family.contains(QLatin1String("Sans"), Qt::CaseInsensitive)) {
        return true;
    }
    for (const char* face : kSerifFaces) {
        if (family.startsWith(QLatin1String(face), Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

void Apply()
{
    const QString sans = DesktopSans();
    for (const QString& name : Names()) {
        QFont::removeSubstitutions(name);
        QFont::insertSubstitution(name, sans);
    }
}

Q_COREAPP_STARTUP_FUNCTION(ApplyAtStart)

} // namespace platformfaces
