#pragma once

#include "common/QZExport.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

class QWidget;

// The player protocol between the media player window and the player that
// shows the video. Commands go to the player, reports come back; numbers
// and values are those of the protocol.
enum PlayerMessage
{
    WM_PLAYER_PLAY = 1100,  // command, and report "playing"
    WM_PLAYER_PAUSE = 1101, // command, and report "paused"
    WM_PLAYER_SIZE = 1102,  // command: width * 65536 + (height & 0xFFFF)
    WM_PLAYER_STOP = 1103,  // command, and report "stopped"
    WM_PLAYER_SEEK = 1104,  // command: position in seconds
    WM_PLAYER_READY = 2100, // report: the player takes commands now
    WM_PLAYER_DURATION = 2101,
    WM_PLAYER_POSITION = 2102,
    WM_PLAYER_ENDED = 2104,
};

// The open command's record: 1, the mode byte (1 when the open-mode flag is
// set, else 2), the path as UTF-8, 0.
QZ_API QByteArray BuildOpenRecord(const QString& path, bool openMode);
// False for a record that does not have that shape.
QZ_API bool ParseOpenRecord(const QByteArray& record, QString* path, bool* openMode);

// A player. Reports are emitted with Report and reach the window later
// (queued), as posted messages would.
class QZ_API MediaPlayerEngine : public QObject
{
    Q_OBJECT
public:
    explicit MediaPlayerEngine(QObject* parent = nullptr) : QObject(parent) {}
    ~MediaPlayerEngine() override = default;

    // Delivers the open command; false when it was not taken within the
    // time-out (then `error` says why).
    virtual bool SendOpen(const QByteArray& record, int timeoutMs, int* error) = 0;
    virtual void PostCommand(int message, quint64 wParam) = 0;

signals:
    void Report(int message, quint64 wParam);
};

// Makes the player for a window; null when it cannot be started.
using MediaPlayerEngineFactory = std::function<MediaPlayerEngine*(QWidget* window)>;

// Our own player: plays local files with Qt Multimedia inside the window,
// through the media module opened at the first player; null when the
// module cannot be opened.
QZ_API MediaPlayerEngine* CreateVideoPlayerEngine(QWidget* window);
