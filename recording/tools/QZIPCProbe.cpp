/*
 * Drives the message engine in the main role from a terminal. ParseArguments() fills the options,
 * start() sets up the engine, queues the first page and starts the tool, and from then on the Qt
 * event loop does the work. Standard input reaches handleLine() through readInput(), while a timer
 * has pollState() watch the tool come and go. Engine callbacks and frames only print, through one
 * locked Print().
 */
#include "QZIPCProbe.h"

#include "ipc/IPCMessageEngineSocketImpl.h"
#include "jsontext/JsonText.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <unistd.h>

namespace {

// Held for a whole line, so lines printed from different threads do not mix.
std::mutex g_print_lock;

void Print(const QString& line)
{
    std::lock_guard<std::mutex> g(g_print_lock);
    std::cout << line.toStdString() << std::endl;
}

// Both bounds are allowed: for 1 to 1920, "1920" passes while "1921" and "12x" fail. On failure
// out keeps its old value.
bool ReadInt(const QString& text, int low, int high, int& out)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < low || value > high) {
        return false;
    }
    out = value;
    return true;
}

} // namespace

QString QZIPCProbe::Usage()
{
    return QStringLiteral(
        "usage: qzipc-probe --url URL [--width N] [--height N] [--fps N] [--exe NAME] [--server NAME] "
        "[--debug]\n"
        "Starts the recording tool, has it load URL, prints each frame read (size, first pixel).\n"
        "Orders on standard input, one JSON object a line:\n"
        "  {\"op\":\"js\",\"action_type\":\"T\",\"content\":{...}}  {\"op\":\"load\",\"url\":\"U\"}\n"
        "  {\"op\":\"close\"}  {\"op\":\"stop\"}  {\"op\":\"start\"}  {\"op\":\"quit\"}");
}

QZIPCProbe::Options QZIPCProbe::ParseArguments(const QStringList& arguments, QString& error)
{
    Options options;
    // Argument 0 is the program's own name.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString name = arguments.at(i);
        if (name == QLatin1String("--help")) {
            error = Usage();
            return options;
        }
        if (name == QLatin1String("--debug")) {
            options.debug = true;
            continue;
        }
        if (i + 1 >= arguments.size()) {
            error = QStringLiteral("%1 needs a value").arg(name);
            return options;
        }
        // Moves past the value as well, so the next round starts at the following option name.
        const QString value = arguments.at(++i);
        // Stays true for --url, whose text is not checked here; an empty one is caught after the
        // loop.
        bool ok = true;
        if (name == QLatin1String("--url")) {
            options.url = value;
        } else if (name == QLatin1String("--server")) {
            options.server = value;
            // Neither the server name nor the program name may be empty or contain a slash.
            ok = !value.isEmpty() && !value.contains('/');
        } else if (name == QLatin1String("--exe")) {
            options.exe = value;
            ok = !value.isEmpty() && !value.contains('/');
        } else if (name == QLatin1String("--width")) {
            ok = ReadInt(value, 1, 1920, options.width);
        } else if (name == QLatin1String("--height")) {
            ok = ReadInt(value, 1, 1080, options.height);
        } else if (name == QLatin1String("--fps")) {
            ok = ReadInt(value, 1, 60, options.fps);
        } else {
            error = QStringLiteral("unknown option %1").arg(name);
            return options;
        }
        if (!ok) {
            error = QStringLiteral("bad value for %1: %2").arg(name, value);
            return options;
        }
    }
    if (options.url.isEmpty()) {
        error = QStringLiteral("--url is needed\n") + Usage();
    }
    return options;
}

QZIPCProbe::QZIPCProbe(const Options& options) : m_options(options)
{
    // Only the interval is set here; the timer starts at the end of start(), once there is an
    // engine to ask.
    m_poll.setInterval(100);
    connect(&m_poll, &QTimer::timeout, this, &QZIPCProbe::pollState);
}

// Frames and observer calls are switched off first, since the engine holds a plain pointer to this
// object. The probe's own reference goes before releaseInstance(), so it does not keep the engine
// alive. If start() never ran, there is nothing to release.
QZIPCProbe::~QZIPCProbe()
{
    if (m_engine) {
        m_engine->stopRenderDataCallback();
        m_engine->setMsgObserver(nullptr);
        m_engine.reset();
        IIPCMessageEngine::releaseInstance();
    }
}

bool QZIPCProbe::start()
{
    m_engine = IIPCMessageEngine::instance();
    auto param = std::make_shared<IPCMsgEngineParam>();
    param->proc_type = 0;
    param->server_unique_id = m_options.server.toStdString();
    param->work_exe_name = m_options.exe.toStdString();
    param->open_debug = m_options.debug;
    // Set before init(), so that events raised during init() can already reach the probe.
    m_engine->setMsgObserver(this);
    if (!m_engine->init(param)) {
        Print(QStringLiteral("probe: the engine did not start"));
        return false;
    }
    m_engine->setOsrEnable(true);
    m_engine->setTextBookLoadRes(true);
    auto load = IIPCMessage::create();
    load->setType(ipcmsg::kLoadUrl);
    load->setCacheType(1);
    load->setData(m_options.url);
    // The page is ordered before the tool is started further down, so this message is handed over
    // with no tool started by this probe yet.
    m_engine->sendMessage(load);
    m_engine->startRenderDataCallback(m_options.fps, [](std::shared_ptr<SIPCRenderFrame> frame) {
        // The line below reads the first pixel, which takes four bytes. The callback captures
        // nothing, so it does not depend on the probe's lifetime.
        if (!frame || frame->data == nullptr || frame->data_len < 4) {
            return;
        }
        // Each channel prints as two hex digits, padded with zero: the bytes 01 20 ff 00 come out
        // as #ff2001.
        const uint8_t* p = frame->data;
        // Pixels are blue, green, red, alpha.
        Print(QStringLiteral("frame %1x%2 first pixel #%3%4%5")
                  .arg(frame->width)
                  .arg(frame->height)
                  .arg(p[2], 2, 16, QLatin1Char('0'))
                  .arg(p[1], 2, 16, QLatin1Char('0'))
                  .arg(p[0], 2, 16, QLatin1Char('0')));
    });
    auto size = std::make_shared<IPCWorkProcParam>();
    size->cef_width = m_options.width;
    size->cef_height = m_options.height;
    m_engine->startWorkProc(size);
    Print(QStringLiteral("probe: listening on %1, started %2 (%3x%4), reading %5 frames a second")
              .arg(m_options.server, m_options.exe)
              .arg(m_options.width)
              .arg(m_options.height)
              .arg(m_options.fps));
    // From here the event loop calls readInput() whenever standard input has something to read, so
    // waiting for orders does not hold up the timer.
    m_input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(m_input, &QSocketNotifier::activated, this, &QZIPCProbe::readInput);
    m_poll.start();
    return true;
}

// Compares the connection with the state seen last and prints only on a change. As m_connected
// begins false, a tool that has not connected yet prints nothing.
void QZIPCProbe::pollState()
{
    // These questions exist on the socket engine only; with another engine the poll does nothing.
    auto* impl = dynamic_cast<IPCMessageEngineSocketImpl*>(m_engine.get());
    if (impl == nullptr) {
        return;
    }
    const bool connected = impl->workClientConnected();
    if (connected != m_connected) {
        m_connected = connected;
        if (connected) {
            Print(QStringLiteral("probe: tool connected (pid %1)").arg(impl->workProcessId()));
        } else if (impl->restartPending()) {
            Print(QStringLiteral("probe: tool lost; restart in %1 ms").arg(impl->lastRestartDelayMs()));
        } else {
            Print(QStringLiteral("probe: tool ended"));
        }
    }
}

void QZIPCProbe::readInput()
{
    char buffer[4096];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // Covers both end of input and a read error. The notifier is disabled because a descriptor at
    // its end stays readable and would keep firing until the loop stops.
    if (n <= 0) {
        m_input->setEnabled(false);
        Print(QStringLiteral("probe: end of input, closing"));
        QCoreApplication::quit();
        return;
    }
    // Keeps an unfinished line between calls. If {"op":"qu arrives first and it"} with a newline
    // later, the two are joined here and handled as one order.
    static QByteArray pending;
    pending.append(buffer, int(n));
    int at = 0;
    while ((at = pending.indexOf('\n')) >= 0) {
        const QByteArray line = pending.left(at).trimmed();
        // The line leaves the buffer before it is handled, so the next search starts at the
        // following one. Blank lines are skipped silently.
        pending.remove(0, at + 1);
        if (!line.isEmpty()) {
            handleLine(line);
        }
    }
    // Complete lines are gone by now, so only an unfinished one counts. This bounds the memory
    // that input without a newline can take.
    if (pending.size() > 64 * 1024) {
        Print(QStringLiteral("probe: refused: a line over 64 KiB"));
        pending.clear();
    }
}

// The ops js, load and close fill a message and share the send at the end; stop, start and quit
// act at once and return from their branch.
bool QZIPCProbe::handleLine(const QByteArray& line)
{
    QJsonParseError error{};
    const QJsonDocument document = jsontext::Parse(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        Print(QStringLiteral("probe: refused: not a JSON object"));
        return false;
    }
    const QJsonObject order = document.object();
    const QString op = order.value(QStringLiteral("op")).toString();
    auto message = IIPCMessage::create();
    if (op == QLatin1String("js")) {
        QJsonObject call;
        // A missing field or one of the wrong type becomes an empty string or object: {"op":"js"}
        // alone sends {"action_type":"","content":{}}.
        call.insert(QStringLiteral("action_type"), order.value(QStringLiteral("action_type")).toString());
        call.insert(QStringLiteral("content"), order.value(QStringLiteral("content")).toObject());
        message->setType(ipcmsg::kCallJs);
        message->setCacheType(1);
        message->setData(QString::fromUtf8(QJsonDocument(call).toJson(QJsonDocument::Compact)));
    } else if (op == QLatin1String("load")) {
        message->setType(ipcmsg::kLoadUrl);
        message->setCacheType(1);
        message->setData(order.value(QStringLiteral("url")).toString());
    } else if (op == QLatin1String("close")) {
        message->setType(ipcmsg::kClose);
    } else if (op == QLatin1String("stop")) {
        m_engine->stopWorkProc();
        Print(QStringLiteral("probe: stopped the tool"));
        return true;
    } else if (op == QLatin1String("start")) {
        // Uses the size from the command line, as start() did, so a restarted tool renders at the
        // same size.
        auto size = std::make_shared<IPCWorkProcParam>();
        size->cef_width = m_options.width;
        size->cef_height = m_options.height;
        m_engine->startWorkProc(size);
        Print(QStringLiteral("probe: started the tool"));
        return true;
    } else if (op == QLatin1String("quit")) {
        QCoreApplication::quit();
        return true;
    } else {
        Print(QStringLiteral("probe: refused: unknown op \"%1\"").arg(op));
        return false;
    }
    // A false result is only reported, as "kept". The return value tells that the order was
    // understood, not that it was sent.
    const bool sent = m_engine->sendMessage(message);
    Print(QStringLiteral("probe: %1 %2").arg(op, sent ? QStringLiteral("sent") : QStringLiteral("kept")));
    return true;
}

void QZIPCProbe::onEngineError(int code, const std::string& text)
{
    Print(QStringLiteral("probe: engine error %1: %2").arg(code).arg(QString::fromStdString(text)));
}

void QZIPCProbe::onReceiveMessage(std::shared_ptr<IIPCMessage> message)
{
    // Frames have their own line from the render callback, so their notices are left out here.
    if (message->getType() != ipcmsg::kNewFrame) {
        Print(QStringLiteral("probe: message of type %1 (%2 chars)")
                  .arg(message->getType())
                  .arg(message->getData().size()));
    }
}

void QZIPCProbe::onConnectStateChange(int state)
{
    Print(QStringLiteral("probe: connection state %1").arg(state));
}
