#include "BackendHttpTest.h"

#include "testsupport/BackendProcess.h"
#include "testsupport/TestEnv.h"

#include <Poco/JSON/Parser.h>
#include <Poco/Net/HTTPClientSession.h>
#include <Poco/Net/HTTPRequest.h>
#include <Poco/Net/HTTPResponse.h>
#include <Poco/StreamCopier.h>
#include <QDir>
#include <QUuid>
#include <sstream>

namespace backendtest {

Poco::JSON::Object::Ptr Reply::Json() const
{
    return Poco::JSON::Parser().parse(body).extract<Poco::JSON::Object::Ptr>();
}

Poco::JSON::Object::Ptr Reply::JsonOrNull() const
{
    try {
        return Json();
    } catch (const std::exception&) {
        return nullptr;
    }
}

Reply Request(quint16 port, const std::string& method, const std::string& target, const std::string& body,
              const std::string& type, const std::string& adminSecret)
{
    Poco::Net::HTTPClientSession session("127.0.0.1", port);
    Poco::Net::HTTPRequest request(method, target, Poco::Net::HTTPMessage::HTTP_1_1);
    if (!adminSecret.empty()) {
        request.set(standin::kAdminSecretHeader, adminSecret);
    }
    if (!body.empty() || method != Poco::Net::HTTPRequest::HTTP_GET) {
        request.setContentType(type);
        request.setContentLength(static_cast<std::streamsize>(body.size()));
    }
    session.sendRequest(request) << body;
    Poco::Net::HTTPResponse response;
    std::istream& in = session.receiveResponse(response);
    std::ostringstream out;
    Poco::StreamCopier::copyStream(in, out);
    return {int(response.getStatus()), out.str()};
}

namespace {

// The test that runs: one at a time in a test program.
const BackendTest*& Running()
{
    static const BackendTest* test = nullptr;
    return test;
}

} // namespace

BackendTest::BackendTest()
{
    Running() = this;
}

BackendTest::~BackendTest()
{
    Running() = nullptr;
}

std::string Seeded(const std::string& text)
{
    // Bodies are bytes (a picture, say): only a text with a placeholder
    // goes through the text form.
    if (text.find("{token:") == std::string::npos && text.find("{password:") == std::string::npos) {
        return text;
    }
    const QString dir = Running() != nullptr ? Running()->DataDir() : QString();
    return testsupport::BackendProcess::Seeded(dir, QString::fromStdString(text)).toStdString();
}

std::string Token(const std::string& name)
{
    return Seeded("{token:" + name + "}");
}

std::string Password(const std::string& name)
{
    return Seeded("{password:" + name + "}");
}

void BackendTest::StartIn(const QString& prefix, const QString& subdir)
{
    dir = QDir(testsupport::TempHome()).filePath(prefix + "-" + QUuid::createUuid().toString(QUuid::Id128));
    QDir().mkpath(subdir.isEmpty() ? dir : dir + "/" + subdir);
    backend::BackendOptions options;
    options.dataDir = dir.toStdString();
    server = std::make_unique<backend::Backend>(options);
    std::string error;
    ASSERT_TRUE(server->Start(&error)) << error;
}

} // namespace backendtest
