// The stand-in's HTTP routes on any request: the input is the request as it
// arrives (request line, headers, body), read by Poco's own request reader
// and handed to the route table of a started stand-in, as its server does.
// The control routes answer the header "X-Tavlo-Admin: fuzz-admin".
#include "Backend.h"
#include "BackendOptions.h"
#include "Router.h"
#include "SeedData.h"

#include <Poco/Exception.h>
#include <Poco/Net/HTTPServerParams.h>
#include <Poco/Net/HTTPServerRequest.h>
#include <Poco/Net/HTTPServerResponse.h>
#include <Poco/Net/SocketAddress.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace {

class Response : public Poco::Net::HTTPServerResponse
{
public:
    void sendContinue() override {}
    std::ostream& send() override
    {
        m_sent = true;
        return m_body;
    }
    void sendFile(const std::string&, const std::string&) override { m_sent = true; }
    void sendBuffer(const void* buffer, std::size_t length) override
    {
        m_sent = true;
        m_body.write(static_cast<const char*>(buffer), std::streamsize(length));
    }
    void redirect(const std::string& uri, HTTPStatus status) override
    {
        setStatusAndReason(status);
        set("Location", uri);
        m_sent = true;
    }
    void requireAuthentication(const std::string&) override
    {
        setStatusAndReason(HTTP_UNAUTHORIZED);
        m_sent = true;
    }
    bool sent() const override { return m_sent; }

private:
    std::ostringstream m_body;
    bool m_sent = false;
};

class Request : public Poco::Net::HTTPServerRequest
{
public:
    Request(std::istream& body, Response& response)
        : m_body(body), m_response(response), m_params(new Poco::Net::HTTPServerParams)
    {
    }
    std::istream& stream() override { return m_body; }
    const Poco::Net::SocketAddress& clientAddress() const override { return m_client; }
    const Poco::Net::SocketAddress& serverAddress() const override { return m_server; }
    const Poco::Net::HTTPServerParams& serverParams() const override { return *m_params; }
    Poco::Net::HTTPServerResponse& response() const override { return m_response; }
    bool secure() const override { return false; }

private:
    std::istream& m_body;
    Response& m_response;
    Poco::Net::HTTPServerParams::Ptr m_params;
    Poco::Net::SocketAddress m_client{"127.0.0.1", 40000};
    Poco::Net::SocketAddress m_server{"127.0.0.1", 8080};
};

// One stand-in for the whole run, its data folder removed at the end.
struct StandIn
{
    StandIn()
    {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/routes-fuzz.XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        dir = pattern;
        // The default seed with the credentials the corpus names, so that
        // its requests pass the token checks and reach the routes' work.
        backend::SeedData seed = backend::SeedData::Default();
        for (backend::Account& account : seed.accounts) {
            account.token = "token-" + account.name;
            account.password = account.name + "-pass";
        }
        std::ofstream(dir + "/seed.json") << seed.ToJson();
        backend::BackendOptions options;
        options.dataDir = dir;
        backend = std::make_unique<backend::Backend>(options);
        std::string error;
        if (!backend->Start(&error)) {
            std::fprintf(stderr, "routes fuzz: the stand-in did not start: %s\n", error.c_str());
            std::abort();
        }
        backend->Routes().SetAdminSecret("fuzz-admin");
    }
    ~StandIn()
    {
        backend.reset();
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    std::string dir;
    std::unique_ptr<backend::Backend> backend;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static StandIn standIn;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    Response response;
    Request request(in, response);
    try {
        request.read(in);
    } catch (const Poco::Exception&) {
        return 0; // not a request Poco's server would hand on
    }
    standIn.backend->Routes().Dispatch(request, response);
    return 0;
}
