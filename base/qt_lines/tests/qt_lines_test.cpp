// The Qt message handler of the programs without the shared logger: a
// program's form filled in one pass, and the installed handler writing the
// file's lines masked, nothing while the file is not open.
#include "qt_lines/QtLines.h"

#include <QDebug>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <testsupport/ForgedLines.h>
#include <unistd.h>

namespace {

const logline::QtLineForm kToolForm{"%1 [%4] [%5] [%2]: %3",
                                    {{"Debug", "Info", "Warning", "Critical", "Fatal"}}};

QString ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

TEST(QtLines, TheFormIsFilledInOnePass)
{
    const QMessageLogContext context("Feature.cpp", 7, "void Feature::Run(int)", "default");
    const QString tid = QString::number(::syscall(SYS_gettid));
    struct Case
    {
        QtMsgType type;
        const char* level;
    };
    for (const Case& c : {Case{QtDebugMsg, "Debug"}, Case{QtInfoMsg, "Info"}, Case{QtWarningMsg, "Warning"},
                          Case{QtCriticalMsg, "Critical"}, Case{QtFatalMsg, "Fatal"}}) {
        const QString line = logline::QtLine(kToolForm, c.type, context, QStringLiteral("at 50%1 of %2"));
        const QString tail = QStringLiteral("[void Feature::Run(int)] [") + tid + QStringLiteral("] [") +
                             QLatin1String(c.level) + QStringLiteral("]: at 50%1 of %2");
        const QRegularExpression form(QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )") +
                                      QRegularExpression::escape(tail) + QLatin1Char('$'));
        EXPECT_TRUE(form.match(line).hasMatch()) << line.toStdString();
    }
    // A message without Qt's context names no function.
    EXPECT_TRUE(logline::QtLine(kToolForm, QtInfoMsg, QMessageLogContext(), QStringLiteral("x"))
                    .contains(QStringLiteral(" [] [")));
}

TEST(QtLines, TheInstalledHandlerWritesTheFilesLinesMaskedWhileItIsOpen)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("tool log.txt"));
    logline::LineFile file;
    logline::InstallQtHandler(file, kToolForm);
    qWarning("before the file");
    ASSERT_TRUE(file.Open(QFile::encodeName(path).toStdString()));
    qInfo("join https://m/join?uid=3&token=t0k-9&room=9");
    qCritical("two\n[Info]: forged");
    for (const auto& line : testsupport::ForgedLines()) {
        qWarning("%s", line.text);
    }
    file.Close();
    qInfo("after the file");
    qInstallMessageHandler(nullptr);

    const QStringList lines = ReadAll(path).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2 + int(testsupport::ForgedLines().size())) << ReadAll(path).toStdString();
    testsupport::ExpectForgedLinesKept(ReadAll(path).toStdString());
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("[Info]: join https://m/join?uid=3&token=***&room=9")))
        << lines[0].toStdString();
    // One message, one line: its break is escaped, never a forged entry.
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("[Critical]: two\\n[Info]: forged")))
        << lines[1].toStdString();
}
