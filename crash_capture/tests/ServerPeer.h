/*
 * Runs the test server as a child process tied to the object's life: the constructor launches it,
 * the destructor asks it to quit. Its output is pulled in only by WaitLines, which appends to one
 * growing list. Lines filters that list without reading, so a test has to wait before it looks.
 */
#pragma once

// The pipe framework's test server (qzpipe_test_server) as a real process:
// it prints a line per event and per application message, with its fields.
#include "testsupport/TestEnv.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

namespace crashtest {

class ServerPeer
{
public:
    explicit ServerPeer(const QString& name = QStringLiteral("PipeServerQZReport"))
    {
        // Errors of the server show up in the test's own output, leaving only event lines to
        // parse.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Starting does not wait for the server; the tests wait for its "ready" line before they
        // connect.
        m_process.start(testsupport::BinDir() + QStringLiteral("/qzpipe_test_server"),
                        {QStringLiteral("--name"), name});
    }
    ~ServerPeer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.write("quit\n");
            if (!testsupport::Ended(m_process, 5000)) {
                m_process.kill();
                testsupport::Ended(m_process, 2000);
            }
        }
    }
    // Waits until count lines starting with prefix have come.
    bool WaitLines(const QString& prefix, int count = 1, int timeoutMs = 8000)
    {
        const QDeadlineTimer deadline(testsupport::Patience(timeoutMs));
        for (;;) {
            while (m_process.canReadLine()) {
                m_lines << QString::fromUtf8(m_process.readLine()).trimmed();
            }
            // Lines from earlier waits count too, so the second event of a kind needs count 2.
            if (Lines(prefix).size() >= count) {
                return true;
            }
            if (deadline.hasExpired() || m_process.state() == QProcess::NotRunning) {
                ADD_FAILURE() << "waiting for " << count << " x \"" << prefix.toStdString() << "\"; lines:\n"
                              << m_lines.join('\n').toStdString();
                return false;
            }
            // Half a line only causes another round, as canReadLine stays false until its end
            // arrives.
            m_process.waitForReadyRead(int(deadline.remainingTime()));
        }
    }
    QStringList Lines(const QString& prefix) const
    {
        QStringList found;
        for (const QString& line : m_lines) {
            if (line.startsWith(prefix)) {
                found << line;
            }
        }
        return found;
    }

private:
    QProcess m_process;
    QStringList m_lines;
};

} // namespace crashtest
