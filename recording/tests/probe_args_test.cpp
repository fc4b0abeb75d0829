/*
 * Runs argument lists through the probe's parser and checks that the error text is empty exactly
 * for the rows marked ok. Each row is parsed on its own with a fresh error string, behind a
 * program name put in first place.
 */
#include "QZIPCProbe.h"

#include <gtest/gtest.h>

TEST(ProbeArguments, Table)
{
    struct Case
    {
        QStringList args;
        bool ok;
    };
    const std::vector<Case> cases = {
        {{"--url", "file:///p.html"}, true},
        {{"--url", "file:///p.html", "--width", "640", "--height", "360", "--fps", "10", "--debug"}, true},
        {{}, false},
        {{"--url"}, false},
        {{"--url", "file:///p.html", "--width", "0"}, false},
        {{"--url", "file:///p.html", "--width", "wide"}, false},
        {{"--url", "file:///p.html", "--height", "1081"}, false},
        {{"--url", "file:///p.html", "--exe", "../bin/sh"}, false},
        {{"--url", "file:///p.html", "--server", ""}, false},
        {{"--url", "file:///p.html", "--colour", "red"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        QString error;
        const QZIPCProbe::Options options =
            QZIPCProbe::ParseArguments(QStringList{"qzipc-probe"} + c.args, error);
        EXPECT_EQ(error.isEmpty(), c.ok) << error.toStdString();
        // Picks out the accepted row that sets every number. The figures below are that row's own,
        // so another accepted row with --width must use 640, 360, 10 and --debug too.
        if (c.ok && c.args.contains("--width")) {
            EXPECT_EQ(options.width, 640);
            EXPECT_EQ(options.height, 360);
            EXPECT_EQ(options.fps, 10);
            EXPECT_TRUE(options.debug);
        }
    }
}
