#include "tests/helpers/HttpTestSupport.h"

#include "log/LogManager.h"
#include "testsupport/TestCa.h"
#include "testsupport/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <mutex>

namespace httptest {

void EnsureLogs()
{
    static std::once_flag once;
    std::call_once(once, [] {
        LogManager::InitInstance({LogManager::LOG_MAIN, LogManager::LOG_NET_REQUEST});
    });
}

namespace {

QString ReadLog(LogManager::LOG_TYPE type)
{
    LogManager::Flush();
    QFile f(LogManager::LogFilePath(type));
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(f.readAll());
}

} // namespace

QString ReadMainLog()
{
    return ReadLog(LogManager::LOG_MAIN);
}

QString ReadNetLog()
{
    return ReadLog(LogManager::LOG_NET_REQUEST);
}

bool WaitForMainLog(const QString& text, int timeoutMs)
{
    return testsupport::WaitFor([&] { return ReadMainLog().contains(text); }, timeoutMs);
}

bool WaitForNetLog(const QString& text, int timeoutMs)
{
    return testsupport::WaitFor([&] { return ReadNetLog().contains(text); }, timeoutMs);
}

std::map<QByteArray, FormPart> ParseMultipart(const HttpTestRequest& request)
{
    std::map<QByteArray, FormPart> parts;
    const QByteArray type = request.Header("Content-Type");
    const int b = type.indexOf("boundary=");
    if (b < 0) {
        return parts;
    }
    const QByteArray boundary = "--" + type.mid(b + 9).trimmed();
    const QByteArray& body = request.body;
    int pos = body.indexOf(boundary);
    while (pos >= 0) {
        pos += boundary.size();
        if (body.mid(pos, 2) == "--") {
            break;
        }
        pos += 2; // CRLF
        const int headEnd = body.indexOf("\r\n\r\n", pos);
        const int next = body.indexOf("\r\n" + boundary, headEnd);
        if (headEnd < 0 || next < 0) {
            break;
        }
        const QByteArray head = body.mid(pos, headEnd - pos);
        FormPart part;
        const int n = head.indexOf("name=\"");
        if (n >= 0) {
            part.name = head.mid(n + 6, head.indexOf('"', n + 6) - n - 6);
        }
        const int f = head.indexOf("filename=\"");
        if (f >= 0) {
            part.fileName = head.mid(f + 10, head.indexOf('"', f + 10) - f - 10);
        }
        part.data = body.mid(headEnd + 4, next - headEnd - 4);
        parts[part.name] = part;
        pos = next + 2;
    }
    return parts;
}

QString NewTempDir(const QString& name)
{
    const QString dir =
        QDir(testsupport::TempHome())
            .filePath(name + QStringLiteral("-") + QUuid::createUuid().toString(QUuid::Id128));
    QDir().mkpath(dir);
    return dir;
}

bool WriteFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString TestCertDir()
{
    static QString dir;
    static std::once_flag once;
    std::call_once(once, [] {
        const QString folder = NewTempDir(QStringLiteral("certs"));
        QString error;
        if (testsupport::MakeTestCertificates(folder, QStringLiteral("IP:127.0.0.1"), nullptr, &error)) {
            dir = folder;
        }
    });
    return dir;
}

} // namespace httptest
