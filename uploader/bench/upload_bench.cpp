// blobsender's upload of a 200 MiB file to a fresh presigned URL of the
// back-end stand-in (HTTPS) beside curl's upload of the same file to
// another presigned URL of the same stand-in, in turns, each with its slot
// request. Prints both throughputs (median of five) and their ratio; exits 1 when blobsender
// reaches less than 0.8 of curl, 2 when the run could not be made.
#include "standin/SettingsWriter.h"
#include "testsupport/BackendProcess.h"
#include "testsupport/TestCa.h"
#include "testsupport/Turns.h"
#include "uploader/UploadToken.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr qint64 kFileBytes = 200LL * 1024 * 1024;
constexpr int kRounds = 5;
constexpr double kTarget = 0.8;

QString g_api;
// teacher1's token, as the stand-in drew it into its seed.
QString g_token;
QString g_ca;

QString ApiUrl()
{
    return g_api + QStringLiteral("?client_type=pc&timestamp=%1&relId=10001&type=tea&appkey=qz"
                                  "&token=%2&ssoToken=%2")
                       .arg(QDateTime::currentSecsSinceEpoch())
                       .arg(g_token);
}

// Seconds for blobsender's whole run (the slot is a few milliseconds of it).
double Blobsender(const QString& file)
{
    QProcess process;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QElapsedTimer timer;
    timer.start();
    process.start(QCoreApplication::applicationDirPath() + "/blobsender",
                  {file, QString::number(now), uploader::UploadToken(now), "-"});
    process.write(ApiUrl().toUtf8() + "\n");
    process.closeWriteChannel();
    if (!process.waitForFinished(600000) || process.exitCode() != 0) {
        std::fprintf(stderr, "blobsender failed: %s\n", process.readAll().constData());
        return -1;
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

// Seconds for curl asking for a slot of its own and uploading to it: the
// same work blobsender's run does.
double Curl(const QString& file, int task)
{
    QElapsedTimer timer;
    timer.start();
    QProcess slot;
    slot.start("curl",
               {"-sS", "--cacert", g_ca, "-d", QStringLiteral("file_ext=.mp4&t_id=%1").arg(task), ApiUrl()});
    if (!slot.waitForFinished(30000)) {
        return -1;
    }
    const QJsonObject data = QJsonDocument::fromJson(slot.readAll()).object().value("data").toObject();
    const QString upload = data.value("upload_url").toString();
    if (upload.isEmpty()) {
        std::fprintf(stderr, "no slot for curl\n");
        return -1;
    }
    QProcess put;
    put.start("curl", {"-sS", "-f", "--cacert", g_ca, "-T", file, "-H", "Content-Type: video/mp4", "-H",
                       "Expect:", "-o", "/dev/null", upload});
    if (!put.waitForFinished(600000) || put.exitCode() != 0) {
        std::fprintf(stderr, "curl failed: %s\n", put.readAllStandardError().constData());
        return -1;
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + "/cache").toUtf8());
    QCoreApplication app(argc, argv);
    testsupport::TestCertFiles certs;
    QString error;
    testsupport::BackendProcess backend;
    testsupport::BackendProcess::Options options;
    if (!testsupport::MakeTestCertificates(home.path() + "/certs", "IP:127.0.0.1", &certs, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    options.tlsCert = certs.serverCert;
    options.tlsKey = certs.serverKey;
    if (!backend.Start(options)) {
        std::fprintf(stderr, "%s\n", qPrintable(backend.Error()));
        return 2;
    }
    standin::Settings settings;
    settings.ports.http = backend.HttpPort();
    settings.ports.signalling = backend.SignallingPort();
    settings.dataDir = backend.DataDir();
    settings.caFile = certs.caCert;
    if (!standin::Write(settings, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    g_token = backend.Token(QStringLiteral("teacher1"));
    g_api = QStringLiteral("https://127.0.0.1:%1/prs/api/zod/cloud/storage/presigned_url")
                .arg(backend.HttpPort());
    g_ca = certs.caCert;

    const QString file = home.path() + "/910001.mp4";
    const qint64 fileBytes = benchturns::Short() ? 8LL * 1024 * 1024 : kFileBytes;
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly)) {
            return 2;
        }
        QByteArray block(1024 * 1024, '\0');
        for (int i = 0; i < block.size(); ++i) {
            block[i] = static_cast<char>(i * 31 + (i >> 9));
        }
        for (qint64 written = 0; written < fileBytes; written += block.size()) {
            out.write(block);
        }
    }
    std::vector<double> ours;
    std::vector<double> theirs;
    const QString stored = backend.DataDir() + "/oss/tavlo-class/video";
    const int rounds = benchturns::Rounds(kRounds);
    for (int round = 0; round < rounds; ++round) {
        const double a = Blobsender(file);
        const double b = Curl(file, 920001 + round);
        QDir(stored).removeRecursively(); // the store's room for the next round
        if (a <= 0 || b <= 0) {
            return 2;
        }
        ours.push_back(fileBytes / a / 1048576.0);
        theirs.push_back(fileBytes / b / 1048576.0);
    }
    const double blob = Median(ours);
    const double curl = Median(theirs);
    const double ratio = blob / curl;
    std::printf("blobsender %.1f MiB/s, curl %.1f MiB/s\n", blob, curl);
    return benchturns::Judge("blobsender's throughput against curl's", ratio, benchturns::AtLeast(kTarget));
}
