#pragma once

#include <QSharedPointer>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <string>

class ICaptureExtendVideoSource;

// The live push engine as the class manager uses it: a url holding "mp4"
// is recorded to that file, any other is pushed over RTMP. Until the
// engine exists its stand-in creates nothing (logged); tests install a
// factory of their own. The names are the stand-in's own, so the engine
// library can bring its interface under its own names beside it.
struct SMEStartParam
{
    std::string url;
    int fps = 0;
    int width = 0;
    int height = 0;
    int gop = 0;
    int videoBitrateKbps = 0;
    int audioSampleRate = 0;
    int audioValueA = 0;
    int audioValueB = 0;
};

class IVideoGenerator
{
public:
    virtual ~IVideoGenerator() = default;
    // Null resets the source.
    virtual void setVideoSource(ICaptureExtendVideoSource* source) = 0;
};

class IPushEngineStandInObserver
{
public:
    virtual ~IPushEngineStandInObserver() = default;
};

class IPushEngineStandIn
{
public:
    virtual ~IPushEngineStandIn() = default;
    using Factory = std::function<QSharedPointer<IPushEngineStandIn>(IPushEngineStandInObserver*)>;

    // Empty while no engine is built in.
    static QSharedPointer<IPushEngineStandIn> create(IPushEngineStandInObserver* observer);
    // Replaces the stand-in (tests); an empty factory restores it.
    static void SetFactory(Factory factory);

    virtual void init() = 0;
    virtual void start(QSharedPointer<SMEStartParam> param) = 0;
    virtual void stop() = 0;
    virtual void setCaptureSystemAudio(bool capture) = 0;
    virtual QSharedPointer<IVideoGenerator> getVideoGenerator() = 0;
};

namespace classstream {

struct Size
{
    int width = 0;
    int height = 0;
};

// The push or recording size for an aspect, at most 720 pixels high and
// 95 % of a lower screen; the width a multiple of 4, the height of 2.
Size ClassStreamSize(int aspectWidth, int aspectHeight, int screenHeight);
// The primary screen's height in logical pixels (0 without a screen).
int PrimaryScreenHeight();

// The push address signed with the time-limited digest of key, path and
// seconds: "address?wsSecret=...&wsTime=...". An empty key leaves it as it is.
QString SignAddress(const QString& address, const QString& key, qint64 nowSec);

} // namespace classstream
