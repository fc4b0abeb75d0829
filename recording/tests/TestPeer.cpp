// A scripted work-role peer for the engine tests: started by the engine with
// the tool's command line, it connects, says hello with its pid and its
// arguments, echoes every message back as type 100 ("<type>|<data>"), draws
// a frame on type 50 ("<width>x<height>#rrggbb"), frames without a pause on
// type 51 ("<width>x<height>#rrggbb <ms>", ending itself after ms) and ends
// on type 3 or when the connection is lost. A debugger may attach to it (a
// hang's report).
#include "ipc/IIPCMessageEngine.h"
#include "log/LogManager.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>
#include <QTimer>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

namespace {

class Peer : public IIPCMessageObserver
{
public:
    void onEngineError(int, const std::string&) override {}
    void onReceiveMessage(std::shared_ptr<IIPCMessage> message) override
    {
        const int type = message->getType();
        if (type == ipcmsg::kClose) {
            QCoreApplication::exit(0);
            return;
        }
        if (type == 50) {
            push(message->getData());
            return;
        }
        if (type == 51) {
            stream(message->getData());
            return;
        }
        auto echo = IIPCMessage::create();
        echo->setType(100);
        echo->setData(QStringLiteral("%1|%2").arg(type).arg(message->getData()));
        IIPCMessageEngine::instance()->sendMessage(echo);
    }
    void onConnectStateChange(int state) override
    {
        if (state == 2) {
            QCoreApplication::exit(3);
        }
    }

private:
    // Frames of two colours in turn, each one new, until the peer ends by
    // itself: its side of a channel's end at any moment of a step.
    void stream(const QString& spec)
    {
        const QString frame = spec.section(' ', 0, 0);
        const int endMs = spec.section(' ', 1, 1).toInt();
        auto* timer = new QTimer(QCoreApplication::instance());
        timer->setInterval(1);
        QObject::connect(timer, &QTimer::timeout, [this, frame] {
            m_odd = !m_odd;
            push(m_odd ? frame : frame.section('#', 0, 0) + QStringLiteral("#000000"));
        });
        timer->start();
        QTimer::singleShot(endMs, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
    }
    void push(const QString& spec)
    {
        const QStringList parts = spec.split(QRegularExpression(QStringLiteral("[x#]")));
        if (parts.size() != 3) {
            return;
        }
        const int width = parts[0].toInt();
        const int height = parts[1].toInt();
        const uint rgb = parts[2].toUInt(nullptr, 16);
        m_pixels.assign(size_t(width) * size_t(height) * 4, 0);
        for (size_t i = 0; i + 3 < m_pixels.size(); i += 4) {
            m_pixels[i] = uint8_t(rgb & 0xff);
            m_pixels[i + 1] = uint8_t((rgb >> 8) & 0xff);
            m_pixels[i + 2] = uint8_t((rgb >> 16) & 0xff);
            m_pixels[i + 3] = 0xff;
        }
        auto frame = std::make_shared<SIPCRenderFrame>();
        frame->width = width;
        frame->height = height;
        frame->data_len = width * height * 4;
        frame->data = m_pixels.data();
        IIPCMessageEngine::instance()->pushRenderFrame(frame);
    }
    std::vector<uint8_t> m_pixels;
    bool m_odd = false;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
    if (qEnvironmentVariableIsSet("IPC_TEST_PEER_IGNORES_TERM")) {
        // A tool that does not end when asked: only the kill after the grace ends it.
        std::signal(SIGTERM, SIG_IGN);
    }
    LogManager::InitInstance({LogManager::LOG_MAIN});
    QString server;
    for (const QString& argument : app.arguments()) {
        if (argument.startsWith(QLatin1String("--server_unique_id="))) {
            server = argument.mid(int(strlen("--server_unique_id=")));
        }
    }
    Peer peer;
    auto param = std::make_shared<IPCMsgEngineParam>();
    param->proc_type = 1;
    param->server_unique_id = server.toStdString();
    IIPCMessageEngine::instance()->setMsgObserver(&peer);
    if (!IIPCMessageEngine::instance()->init(param)) {
        return 2;
    }
    auto hello = IIPCMessage::create();
    hello->setType(101);
    hello->setData(QStringLiteral("%1 %2").arg(::getpid()).arg(app.arguments().mid(1).join(' ')));
    IIPCMessageEngine::instance()->sendMessage(hello);
    const int result = app.exec();
    IIPCMessageEngine::instance()->setMsgObserver(nullptr);
    IIPCMessageEngine::releaseInstance();
    LogManager::UninitInstance();
    return result;
}
