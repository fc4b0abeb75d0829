#pragma once

#include <QProcess>

namespace testsupport {

// A program a fixture starts for a test, ended with the test's process
// however that ends. A checker's report, a crash or ctest's time-out ends
// it without its destructors: a stand-in left running would keep its ports,
// its folders and ctest's output pipe. The kernel kills the child when the
// thread that started it ends, so start it on a thread that lives as long
// as the fixture (the test's main thread).
class OwnedProcess : public QProcess
{
public:
    OwnedProcess();

protected:
    void setupChildProcess() override;

private:
    qint64 m_parent = 0;
};

} // namespace testsupport
