// A stand-in started on loopback in a fresh data folder, and plain HTTP
// requests to it, for the route tests.
#pragma once

#include "Backend.h"
#include "standin/AdminSecret.h"

#include <Poco/JSON/Object.h>
#include <QString>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace backendtest {

struct Reply
{
    int status = 0;
    std::string body;
    // The body's JSON object; throws for a body that is not one.
    Poco::JSON::Object::Ptr Json() const;
    // The object or null.
    Poco::JSON::Object::Ptr JsonOrNull() const;
    int Code() const { return Json()->getValue<int>("code"); }
};

constexpr const char* kFormType = "application/x-www-form-urlencoded";

// adminSecret (when given) goes in the header the control routes ask for.
Reply Request(quint16 port, const std::string& method, const std::string& target,
              const std::string& body = {}, const std::string& type = kFormType,
              const std::string& adminSecret = {});

// "{token:NAME}" and "{password:NAME}" in text as the seed in the running
// test's data folder has them (every request Send makes goes
// through it); Token and Password give one account's value.
std::string Seeded(const std::string& text);
std::string Token(const std::string& name);
std::string Password(const std::string& name);

class BackendTest : public ::testing::Test
{
public:
    BackendTest();
    ~BackendTest() override;
    const QString& DataDir() const { return dir; }

protected:
    // Starts the stand-in in a new folder named after `prefix`, with
    // `subdir` made inside it when given.
    void StartIn(const QString& prefix, const QString& subdir = QString());

    Reply Send(const std::string& method, const std::string& target, const std::string& body = {},
               const std::string& type = kFormType)
    {
        return Request(server->HttpPort(), method, Seeded(target), Seeded(body), type,
                       standin::ReadAdminSecret(dir.toStdString()));
    }

    QString dir;
    std::unique_ptr<backend::Backend> server;
};

} // namespace backendtest
