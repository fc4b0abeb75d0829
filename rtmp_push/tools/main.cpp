// rtmp-push-probe: pushes counter frames and a tone through the push
// engine's encoders and output to an RTMP URL or a local file.
#include "PushRig.h"

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    rtmp_probe::PushOptions options;
    options.realtime = true;
    const QStringList args = app.arguments();
    QTextStream err(stderr);
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        auto value = [&](bool& ok) -> QString {
            ok = i + 1 < args.size();
            return ok ? args[++i] : QString();
        };
        bool ok = true;
        if (arg == QLatin1String("--url")) {
            options.url = value(ok).toStdString();
        } else if (arg == QLatin1String("--seconds")) {
            options.seconds = value(ok).toDouble(&ok);
            ok = ok && options.seconds > 0 && options.seconds <= 3600;
        } else if (arg == QLatin1String("--size")) {
            const QStringList parts = value(ok).split(QLatin1Char('x'));
            ok = ok && parts.size() == 2;
            if (ok) {
                bool w = false;
                bool h = false;
                options.width = parts[0].toInt(&w);
                options.height = parts[1].toInt(&h);
                ok = w && h && options.width >= 16 && options.height >= 16 && options.width <= 4096 &&
                     options.height <= 4096;
            }
        } else if (arg == QLatin1String("--fps")) {
            options.fps = value(ok).toInt(&ok);
            ok = ok && options.fps >= 1 && options.fps <= 120;
        } else if (arg == QLatin1String("--fast")) {
            options.realtime = false;
        } else if (arg == QLatin1String("--no-audio")) {
            options.audio = false;
        } else if (arg == QLatin1String("--help")) {
            QTextStream(stdout)
                << "usage: rtmp-push-probe --url URL|FILE [--seconds N] [--size WxH] [--fps N]"
                   " [--fast] [--no-audio]\n";
            return 0;
        } else {
            ok = false;
        }
        if (!ok) {
            err << "rtmp-push-probe: bad argument " << arg << " (see --help)\n";
            return 2;
        }
    }
    if (options.url.empty()) {
        err << "rtmp-push-probe: --url is required\n";
        return 2;
    }
    const rtmp_probe::PushResult result = rtmp_probe::Push(options);
    QTextStream out(stdout);
    out << "init " << result.initCode << " start " << result.startCode << " video frames "
        << result.videoFrames << " audio frames " << result.audioFrames << " bytes " << result.totalBytes
        << " failed " << result.failedBytes << "\n";
    return result.startCode == 0 && result.failedBytes == 0 ? 0 : 1;
}
