// The processor's log line: its layout, and a secret in a message masked
// when the line is written, as in every program's log.
#include "ProcessorLog.h"

#include <QDebug>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace {

// What the installed handler writes to standard output for its start and
// one message.
std::string WrittenLines(const QString& message)
{
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/out.txt";
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(fd, STDOUT_FILENO);
    ::close(fd);
    beauty::installLogHandler(QStringLiteral("QZBeautyProcessor"));
    qInfo().noquote() << message;
    qInstallMessageHandler(nullptr);
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

TEST(ProcessorLog, ALineIsMaskedAsItIsWritten)
{
    const std::string line =
        WrittenLines(QStringLiteral("effect url https://h/e?token=t0k-1 at 100%1 chatToken: c-2"));
    EXPECT_NE(line.find("[INFO] ========== QZBeautyProcessor started ==========\n"), std::string::npos)
        << line;
    EXPECT_NE(line.find("[INFO] effect url https://h/e?token=*** at 100%1 chatToken: ***\n"),
              std::string::npos)
        << line;
    EXPECT_EQ(line.find("t0k-1"), std::string::npos) << line;
    EXPECT_TRUE(beauty::processorLogLine(QtWarningMsg, QStringLiteral("frame 3 of 4"))
                    .endsWith(QStringLiteral("[WARN] frame 3 of 4")));
}
