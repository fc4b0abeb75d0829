// The setup programs' settings files are read by the client and the media
// runtime too: a value the setup writes reads back exactly in both.
#include "base/IniFile.h"
#include "common/SetupIni.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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

} // namespace
