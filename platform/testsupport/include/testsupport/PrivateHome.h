#pragma once

#include <QString>
#include <QTemporaryDir>

namespace testsupport {

// A private HOME (and XDG folders) for one test, inside the process's own,
// while it lives; the process's is given back when it goes. What a test
// leaves in its profile then never meets a later test of the same process.
class PrivateHome
{
public:
    PrivateHome();
    ~PrivateHome();
    PrivateHome(const PrivateHome&) = delete;
    PrivateHome& operator=(const PrivateHome&) = delete;

    bool IsValid() const { return m_dir.isValid(); }
    QString Path() const { return m_dir.path(); }

private:
    QString m_previous;
    QTemporaryDir m_dir;
};

} // namespace testsupport
