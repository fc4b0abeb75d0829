/*
 * Builds the LD_PRELOAD and LD_LIBRARY_PATH values that make a child program load a given library
 * first. The loader splits LD_PRELOAD at blanks and colons, so a path holding one cannot be listed
 * there. Instead Link puts a symbolic link into a folder of its own, PreloadVariables lists the
 * bare file name and puts that folder on the search path, and PreloadForChildren sets both in this
 * process's environment.
 */
#include "testsupport/Preload.h"

#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdlib>

namespace testsupport {

namespace {

// Where the links live: the test home's folder, else (a program without
// the test main) one of its own for the process's life.
QString LinkFolder()
{
    const QString home = TempHome();
    if (!home.isEmpty()) {
        return home + QStringLiteral("/preload");
    }
    static QTemporaryDir own(QDir::tempPath() + QStringLiteral("/tavlo-preload-XXXXXX"));
    return own.isValid() ? own.path() : QString();
}

QString Link(const QString& library, QString* error)
{
    const QString folder = LinkFolder();
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        *error = QStringLiteral("no folder for the preload links (") + folder + QLatin1Char(')');
        return QString();
    }
    if (folder.contains(QLatin1Char(':'))) {
        *error = QStringLiteral("the preload links' folder has a colon, which LD_LIBRARY_PATH splits at: ") +
                 folder;
        return QString();
    }
    // Made absolute because a relative link target would be looked up from the link's folder.
    const QString target = QFileInfo(library).absoluteFilePath();
    if (!QFileInfo::exists(target)) {
        *error = QStringLiteral("no library to preload at ") + target;
        return QString();
    }
    const QString name = QFileInfo(target).fileName();
    if (name.contains(QLatin1Char(' ')) || name.contains(QLatin1Char(':'))) {
        *error = QStringLiteral("a library to preload needs a name without blanks or colons: ") + name;
        return QString();
    }
    const QString link = folder + QLatin1Char('/') + name;
    // An existing link to the same target is reused. Anything else under that name is removed
    // first, since QFile::link does not overwrite.
    if (QFileInfo(link).symLinkTarget() != target) {
        QFile::remove(link);
        if (!QFile::link(target, link)) {
            *error = QStringLiteral("cannot link ") + link + QStringLiteral(" to ") + target;
            return QString();
        }
    }
    return folder;
}

} // namespace

// Returns just the two variables, not the whole of env, so the caller has to add them to the
// environment it uses. An empty result means failure, with the reason in error unless that is
// null.
QProcessEnvironment PreloadVariables(const QProcessEnvironment& env, const QString& library, QString* error)
{
    QString ignored;
    QString* why = error != nullptr ? error : &ignored;
    const QString folder = Link(library, why);
    if (folder.isEmpty()) {
        return QProcessEnvironment();
    }
    const QString name = QFileInfo(library).fileName();
    // Both separators are valid in LD_PRELOAD: "liba.so libb.so" with libhook.so added becomes
    // "liba.so:libb.so:libhook.so". A name already listed is not added twice.
    QStringList preload = env.value(QStringLiteral("LD_PRELOAD"))
                              .split(QRegularExpression(QStringLiteral("[ :]")), Qt::SkipEmptyParts);
    if (!preload.contains(name)) {
        preload << name;
    }
    QStringList path =
        env.value(QStringLiteral("LD_LIBRARY_PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    // Removed before it is prepended, so the folder stands once and first however often this runs,
    // and the bare name is looked up there before other folders on the path.
    path.removeAll(folder);
    path.prepend(folder);
    QProcessEnvironment variables;
    variables.insert(QStringLiteral("LD_PRELOAD"), preload.join(QLatin1Char(':')));
    variables.insert(QStringLiteral("LD_LIBRARY_PATH"), path.join(QLatin1Char(':')));
    return variables;
}

// The loader reads these variables when a program starts, so this process is unaffected and only
// children started later with its environment are. On failure the environment stays as it was.
bool PreloadForChildren(const QString& library, QString* error)
{
    const QProcessEnvironment variables =
        PreloadVariables(QProcessEnvironment::systemEnvironment(), library, error);
    if (variables.isEmpty()) {
        return false;
    }
    for (const QString& key : variables.keys()) {
        setenv(QFile::encodeName(key).constData(), QFile::encodeName(variables.value(key)).constData(), 1);
    }
    return true;
}

} // namespace testsupport
