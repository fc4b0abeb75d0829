/*
 * Turns one setting into the client kind, stores it in the data provider and logs it.
 */
#include "app/ClientKind.h"

#include "config/IniManager.h"
#include "data/DataProvider.h"
#include "log/LogManager.h"

namespace client {

bool ApplyClientKind()
{
    QString value;
    IniManager::GetCommonConfigIniValue(QStringLiteral("/CLIENT/StudyCenter"), QStringLiteral("0"), value);
    // Only the exact text counts after trimming: " 1 " means student, while "01" or "true" means
    // teacher.
    const bool studyCenter = value.trimmed() == QLatin1String("1");
    DataProvider::GetInstance()->SetStudyCenter(studyCenter);
    QZ_LOG_FN(QStringLiteral("main"), LogLevel::Info,
              QStringLiteral("client kind: %1")
                  .arg(studyCenter ? QStringLiteral("student") : QStringLiteral("teacher")));
    return studyCenter;
}

} // namespace client
