// The processor's log line: a secret in a message is masked before the line
// is written, as in every program's log.
#include "ProcessorLog.h"

#include <gtest/gtest.h>

TEST(ProcessorLog, ALineMasksTheSecretsOfItsMessage)
{
    const QString line = beauty::processorLogLine(
        QtInfoMsg, QStringLiteral("effect url https://h/e?token=t0k-1 chatToken: c-2"));
    EXPECT_TRUE(line.endsWith(QStringLiteral("[INFO] effect url https://h/e?token=*** chatToken: ***")))
        << line.toStdString();
    EXPECT_TRUE(beauty::processorLogLine(QtWarningMsg, QStringLiteral("frame 3 of 4"))
                    .endsWith(QStringLiteral("[WARN] frame 3 of 4")));
}
