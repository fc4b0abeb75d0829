// The setup programs' settings files are read by the client and the media
// runtime too: a value the setup writes reads back exactly in both.
#include "base/IniFile.h"
#include "common/AppPaths.h"
#include "common/SetupIni.h"
#include "testsupport/Programs.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(SetupIni, ALetterGbkCannotHoldReadsBackExactlyForEveryReader)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString ini = dir.filePath(QStringLiteral("config.ini"));
    const QStringList values = {
        QStringLiteral("/home/\u00dcber Uns/Tavlo Projects/tavlo"),
        QStringLiteral("Fran\u00e7oise \u011f"),
        QStringLiteral("\u00dc"
                       "abc"),
        QStringLiteral("\u4e2d\u6587 \u00dc"),
        QStringLiteral("l\u00fc"),
        QStringLiteral("plain"),
    };
    for (int i = 0; i < values.size(); ++i) {
        ASSERT_TRUE(setup::WriteIniText(ini, "Setup", QStringLiteral("key%1").arg(i), values[i]));
    }
    for (int i = 0; i < values.size(); ++i) {
        const QString key = QStringLiteral("key%1").arg(i);
        SCOPED_TRACE(values[i].toStdString());
        EXPECT_EQ(values[i], setup::ReadIniText(ini, "Setup", key, QString())) << "read by the setup";
        EXPECT_EQ(values[i].toStdString(),
                  avrt::ReadIni(QFile::encodeName(ini).toStdString(), "Setup/" + key.toStdString(), "<none>"))
            << "read by the media runtime";
    }
    QFile file(ini);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_FALSE(bytes.contains('?')) << bytes.constData();
    // A letter GBK holds stays its GBK bytes, as the file's other readers know it.
    EXPECT_TRUE(bytes.contains("\xd6\xd0\xce\xc4")) << bytes.constData();
}

// The setup's writes into the user's data folder (its config.ini among
// them) leave the file and the folders the user's alone whatever the umask,
// a copy replaced in one step too; a file elsewhere keeps the umask's mode.
TEST(SetupIni, FilesInTheDataFolderAreTheUsersAlone)
{
    const QString data = AppPaths::UserDataDir();
    const QString written = data + "/setup " + QString::number(::getpid()) + "/config.ini";
    const QString replaced = data + "/replaced " + QString::number(::getpid()) + "/config.ini";
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString common = elsewhere.filePath("config.ini");
    ASSERT_TRUE(QDir().mkpath(data));
    ASSERT_TRUE(testsupport::SetFolderMode(data, 0755));
    const mode_t before = ::umask(022);
    EXPECT_TRUE(setup::WriteIniText(written, "Setup", "TabletPC", "0"));
    EXPECT_TRUE(setup::ReplaceIniText(replaced, "Setup", "Language", "En"));
    EXPECT_TRUE(setup::WriteIniText(common, "Setup", "TabletPC", "0"));
    ::umask(before);
    const auto modeOf = [](const QString& path) {
        struct stat st
        {
        };
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 07777;
    };
    for (const QString& path :
         {data, QFileInfo(written).path(), written, QFileInfo(replaced).path(), replaced}) {
        EXPECT_EQ(modeOf(path) & 0077, 0u) << path.toStdString() << " " << std::oct << modeOf(path);
    }
    EXPECT_EQ(modeOf(common), 0644u) << std::oct << modeOf(common);
    EXPECT_EQ(setup::ReadIniText(replaced, "Setup", "Language", QString()), "En");
    QDir(QFileInfo(written).path()).removeRecursively();
    QDir(QFileInfo(replaced).path()).removeRecursively();
}

} // namespace
