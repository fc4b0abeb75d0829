#include "common/AppPaths.h"
#include "config/IniManager.h"
#include "config/SecretSettings.h"
#include "testsupport/TestEnv.h"
#include "utils/Tools.h"

#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// A token an older version left in the common config.ini moves to the
// owner-only secret store at its first read, without the reader waiting
// for the disk; the other settings stay.
TEST(SecretSettings, ALegacyValueMovesOutOfConfigIniIntoTheOwnerOnlyStore)
{
    QFile::remove(SecretSettings::Path());
    IniManager::SetCommonConfigIniValue("/CharacterService/Token", "legacy-token-1");
    IniManager::SetCommonConfigIniValue("/CharacterService/AppKey", QString::fromUtf8("钥匙"));

    EXPECT_EQ(SecretSettings::Read("/CharacterService/Token"), "legacy-token-1");
    // Taken out by a worker once the new copy is on disk.
    QString left;
    EXPECT_TRUE(testsupport::WaitFor([&] {
        IniManager::GetCommonConfigIniValue("/CharacterService/Token", QString(), left);
        return left.isEmpty();
    })) << left.toStdString();
    ASSERT_EQ(Tools::FlushIni(), 0);
    QString appKey;
    IniManager::GetCommonConfigIniValue("/CharacterService/AppKey", QString(), appKey);
    EXPECT_EQ(appKey, QString::fromUtf8("钥匙"));
    QFile common(AppPaths::CommonIniPath());
    ASSERT_TRUE(common.open(QIODevice::ReadOnly));
    EXPECT_FALSE(common.readAll().contains("legacy-token-1"));

    struct stat info = {};
    ASSERT_EQ(::stat(QFile::encodeName(SecretSettings::Path()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(SecretSettings::Read("/CharacterService/Token"), "legacy-token-1");
    ASSERT_TRUE(SecretSettings::Write("/CharacterService/Token", "new-token-2"));
    EXPECT_EQ(SecretSettings::Read("/CharacterService/Token"), "new-token-2");
    EXPECT_TRUE(SecretSettings::Read("/CharacterService/Missing").isEmpty());
}

} // namespace
