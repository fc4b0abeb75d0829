/*
 * Binds the two page factories of the teacher library on demand and wraps them as a create and
 * destroy pair. Library opens nothing by itself: its create function calls Open each time, which
 * returns at once when the factories are bound and tries again after a failure.
 */
#include "classes/TeacherPages.h"

#include "log/LogManager.h"
#include "teacher/ITeacherOutClassWidget.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

namespace teacherpages {
namespace {

using CreateFn = IOutClassWidget* (*)(QWidget*);
using DestroyFn = void (*)(IOutClassWidget*);

// ITeacherOutClassWidget::CreateOutClassWidget(QWidget*) and
// ITeacherOutClassWidget::DestroyOutClass(IOutClassWidget*).
const char kCreateSymbol[] = "_ZN22ITeacherOutClassWidget20CreateOutClassWidgetEP7QWidget";
const char kDestroySymbol[] = "_ZN22ITeacherOutClassWidget15DestroyOutClassEP15IOutClassWidget";

// Both are set together, after both symbols have been found, so a half-bound library is not kept.
CreateFn g_create = nullptr;
DestroyFn g_destroy = nullptr;

} // namespace

bool Open(QString* error)
{
    if (g_create != nullptr && g_destroy != nullptr) {
        return true;
    }
    const QString path = QDir(QCoreApplication::applicationDirPath())
                             .absoluteFilePath(QStringLiteral("../lib/libQZTeacher.so"));
    QLibrary library(path);
    // The symbol names encode the parameter types, so a changed parameter makes this lookup fail.
    // The return type is not encoded, and a change there would go unnoticed.
    const auto create = reinterpret_cast<CreateFn>(library.resolve(kCreateSymbol));
    const auto destroy = reinterpret_cast<DestroyFn>(library.resolve(kDestroySymbol));
    if (create == nullptr || destroy == nullptr) {
        *error = QStringLiteral("teacher library %1 not usable: %2").arg(path, library.errorString());
        return false;
    }
    g_create = create;
    g_destroy = destroy;
    return true;
}

OutClassLibrary Library()
{
    OutClassLibrary library;
    library.create = [](QWidget* parent) -> IOutClassWidget* {
        QString error;
        if (!Open(&error)) {
            QZ_LOG_FN(QStringLiteral("teacherpages::Library"), LogLevel::Error, error);
            return nullptr;
        }
        return g_create(parent);
    };
    library.destroy = [](IOutClassWidget* page) {
        // With nothing bound, create has given out no page, so there is nothing to destroy.
        if (g_destroy != nullptr) {
            g_destroy(page);
        }
    };
    return library;
}

} // namespace teacherpages
