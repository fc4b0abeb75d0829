#pragma once

#include "tests/helpers/HttpTestServer.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <map>

// Shared pieces of the HTTP tests.
namespace httptest {

// Starts the main and network request logs once per process.
void EnsureLogs();
// Flushes and reads the whole main or network request log.
QString ReadMainLog();
QString ReadNetLog();
// Waits (running the event loop) until the log contains the text.
bool WaitForMainLog(const QString& text, int timeoutMs = 5000);
bool WaitForNetLog(const QString& text, int timeoutMs = 5000);

// One part of a multipart/form-data body as the server received it.
struct FormPart
{
    QByteArray name;
    QByteArray fileName; // empty when the part is no file
    QByteArray data;
};
// Parts by name, from a request's body and Content-Type.
std::map<QByteArray, FormPart> ParseMultipart(const HttpTestRequest& request);

// A fresh folder inside the test's temporary HOME.
QString NewTempDir(const QString& name);
bool WriteFile(const QString& path, const QByteArray& data);
QByteArray ReadFile(const QString& path);

// Makes a test CA and a TLS server certificate for 127.0.0.1 (once per
// process) and returns the folder holding ca.pem, server.pem and
// server-key.pem.
QString TestCertDir();

} // namespace httptest
