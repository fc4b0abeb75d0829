#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <vector>

namespace testsupport {

// A virtual X screen of one test's own, alive until the object goes: Xvfb
// picks a free display and announces it (never a guessed number), with a
// cookie of this screen's, so only a program handed Environment() reaches
// it. A display that was announced but cannot be reached is kept running,
// so that the next server takes another number, and is given up after
// three of them.
//
// Threads: the test's thread.
class VirtualScreen
{
public:
    VirtualScreen();
    VirtualScreen(const VirtualScreen&) = delete;
    VirtualScreen& operator=(const VirtualScreen&) = delete;
    ~VirtualScreen();

    // Starts the screen; false with *error saying why.
    bool Start(const QString& size, QString* error);
    // base with DISPLAY, XAUTHORITY and Qt's xcb platform of this screen
    // (WAYLAND_DISPLAY removed): what every program the test starts on it
    // gets.
    QProcessEnvironment Environment(QProcessEnvironment base) const;
    QString Display() const { return m_display; }
    // The screen's X server killed (SIGKILL), as a server that crashes goes,
    // and waited for; false when it did not end.
    bool Kill();

private:
    QTemporaryDir m_dir;
    QString m_display;
    QString m_clientAuth;
    std::vector<std::unique_ptr<QProcess>> m_servers;
};

} // namespace testsupport
