// The product's programs write numbers for machines (wire records, JSON, log
// lines) in the C form whatever the user's locale, while the interface's
// numbers keep the user's form.
#include "testsupport/TestEnv.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <clocale>
#include <gtest/gtest.h>
#include <locale.h>

namespace {

constexpr const char* kCommaLocale = "de_DE.UTF-8";

bool HasLocale(const QByteArray& locpath)
{
    const QByteArray before = qgetenv("LOCPATH");
    if (!locpath.isNull()) {
        qputenv("LOCPATH", locpath);
    }
    const locale_t made = ::newlocale(LC_NUMERIC_MASK, kCommaLocale, static_cast<locale_t>(0));
    if (!locpath.isNull()) {
        before.isNull() ? qunsetenv("LOCPATH") : qputenv("LOCPATH", before);
    }
    if (made == static_cast<locale_t>(0)) {
        return false;
    }
    ::freelocale(made);
    return true;
}

} // namespace

TEST(NumbersForMachines, AreInTheCFormUnderADecimalCommaLocale)
{
    // The machine's own locales (or CI's, by LOCPATH), else one made here.
    QTemporaryDir made;
    QByteArray locpath;
    if (!HasLocale(QByteArray())) {
        ASSERT_TRUE(made.isValid());
        QProcess localedef;
        localedef.start(QStringLiteral("localedef"),
                        {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                         QStringLiteral("UTF-8"), made.filePath(QLatin1String(kCommaLocale))});
        testsupport::Ended(localedef, 60000);
        locpath = QFile::encodeName(made.path());
        if (!HasLocale(locpath)) {
            GTEST_SKIP() << "no decimal comma locale: " << kCommaLocale
                         << " is not on this machine and localedef could not make it";
        }
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QLatin1String(kCommaLocale));
    env.insert(QStringLiteral("LANG"), QLatin1String(kCommaLocale));
    if (!locpath.isNull()) {
        env.insert(QStringLiteral("LOCPATH"), QFile::decodeName(locpath));
    }
    QProcess probe;
    probe.setProcessEnvironment(env);
    probe.start(testsupport::BinDir() + QStringLiteral("/numbers_probe"), QStringList());
    ASSERT_TRUE(testsupport::Ended(probe, 30000)) << probe.errorString().toStdString();
    ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    const QStringList said =
        QString::fromUtf8(probe.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
    ASSERT_EQ(said.size(), 4) << said.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(said[0].toStdString(), "12.3");
    EXPECT_EQ(said[1].toStdString(), "1.500000");
    // The user's locale was in effect: the rest of it stays the user's.
    EXPECT_EQ(said[2].toStdString(), kCommaLocale);
    EXPECT_EQ(said[3].toStdString(), ",");
}
