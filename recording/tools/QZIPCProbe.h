#pragma once

#include "ipc/IIPCMessageEngine.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>

class QSocketNotifier;

// qzipc-probe: the room's side of the recording tool, from a terminal. It
// plays the main role, starts the tool, orders it to load a page, prints
// every frame the render reader hands over (size and first pixel) and takes
// orders as JSON lines on standard input:
//   {"op":"js","action_type":"setColor","content":{...}}   call the page
//   {"op":"load","url":"file:///..."}                       load a page
//   {"op":"close"} tell the tool to close   {"op":"stop"} no more restarts
//   {"op":"start"} start it again           {"op":"quit"}
class QZIPCProbe : public QObject, public IIPCMessageObserver
{
public:
    struct Options
    {
        QString url;
        QString server = QStringLiteral("PI_HIW_03778666");
        QString exe = QStringLiteral("QZRecordTool");
        int width = 1280;
        int height = 720;
        int fps = 4;
        bool debug = false;
    };
    // Empty error: parsed. "--help" fills error with the usage text.
    static Options ParseArguments(const QStringList& arguments, QString& error);
    static QString Usage();

    explicit QZIPCProbe(const Options& options);
    ~QZIPCProbe() override;
    bool start();
    // One order line; false (and a printed reason) when refused.
    bool handleLine(const QByteArray& line);

    void onEngineError(int code, const std::string& text) override;
    void onReceiveMessage(std::shared_ptr<IIPCMessage> message) override;
    void onConnectStateChange(int state) override;

private:
    void readInput();
    void pollState();

    Options m_options;
    std::shared_ptr<IIPCMessageEngine> m_engine;
    QSocketNotifier* m_input = nullptr;
    QTimer m_poll;
    bool m_connected = false;
};
