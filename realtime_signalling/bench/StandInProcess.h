#pragma once

// tavlo-backend in a data folder of its own, for the benchmarks and the seed
// recorder (programs without Qt); its ready line names the ports.
#include <Poco/File.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Pipe.h>
#include <Poco/PipeStream.h>
#include <Poco/Process.h>
#include <Poco/TemporaryFile.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace strellbench {

class StandInProcess
{
public:
    StandInProcess() = default;
    StandInProcess(const StandInProcess&) = delete;
    StandInProcess& operator=(const StandInProcess&) = delete;
    ~StandInProcess()
    {
        stop();
        if (!m_data.empty()) {
            Poco::File(m_data).remove(true);
        }
    }

    // rtsigJson: the seed's "rtsig" part, empty for the stand-in's own seed
    // (the stand-in writes its seed on the first start; that one is then
    // changed and the stand-in started again).
    bool start(std::string* error, const std::string& rtsigJson = std::string())
    {
        m_data = Poco::TemporaryFile::tempName();
        Poco::File(m_data).createDirectories();
        if (!launch(error)) {
            return false;
        }
        if (rtsigJson.empty()) {
            return true;
        }
        stop();
        const std::string seedPath = m_data + "/seed.json";
        try {
            std::ifstream in(seedPath);
            std::stringstream text;
            text << in.rdbuf();
            Poco::JSON::Object::Ptr seed =
                Poco::JSON::Parser().parse(text.str()).extract<Poco::JSON::Object::Ptr>();
            seed->set("rtsig", Poco::JSON::Parser().parse(rtsigJson).extract<Poco::JSON::Object::Ptr>());
            std::ofstream out(seedPath);
            seed->stringify(out);
        } catch (const Poco::Exception& e) {
            *error = "the stand-in's seed could not be changed: " + e.displayText();
            return false;
        }
        return launch(error);
    }

    void stop()
    {
        if (m_handle) {
            Poco::Process::requestTermination(m_handle->id());
            m_handle->wait();
            m_handle.reset();
        }
        if (m_reader.joinable()) {
            m_reader.join();
        }
        m_stream.reset();
        m_out.reset();
    }

    // The password the seed drew for the account of that key; empty for none.
    std::string password(const std::string& key) const
    {
        try {
            std::ifstream in(m_data + "/seed.json");
            std::stringstream text;
            text << in.rdbuf();
            const auto accounts = Poco::JSON::Parser()
                                      .parse(text.str())
                                      .extract<Poco::JSON::Object::Ptr>()
                                      ->getArray("accounts");
            for (std::size_t i = 0; accounts && i < accounts->size(); ++i) {
                const auto account = accounts->getObject(static_cast<unsigned>(i));
                if (account && account->optValue<std::string>("name", "") == key) {
                    return account->optValue<std::string>("password", "");
                }
            }
        } catch (const Poco::Exception&) {
        }
        return {};
    }

    int rtsig = 0;
    int media = 0;

private:
    bool launch(std::string* error)
    {
        m_out = std::make_unique<Poco::Pipe>();
        m_handle = std::make_unique<Poco::ProcessHandle>(Poco::Process::launch(
            TAVLO_BACKEND_PATH, std::vector<std::string>{"--data", m_data}, nullptr, m_out.get(), nullptr));
        m_stream = std::make_unique<Poco::PipeInputStream>(*m_out);
        std::string line;
        while (std::getline(*m_stream, line)) {
            try {
                Poco::JSON::Object::Ptr ready =
                    Poco::JSON::Parser().parse(line).extract<Poco::JSON::Object::Ptr>();
                if (ready && ready->has("rtsigMedia")) {
                    rtsig = ready->getValue<int>("rtsig");
                    media = ready->getValue<int>("rtsigMedia");
                    // Whatever it prints later must not fill the pipe.
                    m_reader = std::thread([this]() {
                        std::string rest;
                        while (std::getline(*m_stream, rest)) {
                        }
                    });
                    return true;
                }
            } catch (const Poco::Exception&) {
            }
        }
        *error = "tavlo-backend ended before its ready line";
        return false;
    }

    std::string m_data;
    std::unique_ptr<Poco::Pipe> m_out;
    std::unique_ptr<Poco::ProcessHandle> m_handle;
    std::unique_ptr<Poco::PipeInputStream> m_stream;
    std::thread m_reader;
};

} // namespace strellbench
