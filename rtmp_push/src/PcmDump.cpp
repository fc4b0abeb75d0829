/*
 * Opens raw sound dumps in the output folder when a test-mode setting asks for them.
 */
#include "PcmDump.h"

#include "common/AppPaths.h"
#include "config/IniManager.h"

#include <QDir>
#include <QFile>

namespace rtmp {

bool PcmDumpEnabled()
{
    QString value;
    IniManager::GetTestmodeIniValue(QStringLiteral("RtmpEngine/output_pcm"), QString(), value);
    // Any non-empty value switches dumping on, even 0.
    return !value.isEmpty();
}

FILE* OpenPcmDump(const QString& name)
{
    if (!PcmDumpEnabled())
        return nullptr;
    const QString folder = AppPaths::UserDataDir() + QStringLiteral("/output");
    // fopen creates no folders, so this comes first.
    if (!AppPaths::EnsureDir(folder))
        return nullptr;
    return std::fopen(QFile::encodeName(folder + QLatin1Char('/') + name).constData(), "wb");
}

} // namespace rtmp
