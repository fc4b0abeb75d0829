#include "MagicExpressionService.h"

#include "BackendLog.h"

#include <Poco/Checksum.h>
#include <Poco/DeflatingStream.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/URI.h>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace backend {
namespace {

constexpr int kListOk = 10000;
constexpr int kRefused = 10403;

struct Expression
{
    const char* id;
    const char* zhName;
    const char* enName;
    uint32_t colour;
    int frames;
    int durationMs;
    const char* addTime;
};

// Frame counts and durations of different shapes: several frames, and a
// single one (shown for its whole duration).
const Expression kExpressions[] = {
    {"M01", "鼓掌", "Clap", 0xFF8C3CFF, 6, 500, "2024-3-5 9:30:00"},
    {"M02", "星星", "Star", 0xFFC83DFF, 5, 400, "2024-03-06 10:00:00"},
    {"M03", "爱心", "Heart", 0xE8405AFF, 1, 300, "2024-03-07 11:15:30"},
};

void Put32(std::string& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

void PutLe(std::string& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

uint32_t Crc32(const std::string& bytes)
{
    Poco::Checksum crc(Poco::Checksum::TYPE_CRC32);
    crc.update(bytes.data(), static_cast<unsigned>(bytes.size()));
    return crc.checksum();
}

void PngChunk(std::string& png, const char* type, const std::string& data)
{
    Put32(png, static_cast<uint32_t>(data.size()));
    const std::string body = std::string(type, 4) + data;
    png += body;
    Put32(png, Crc32(body));
}

bool WriteFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::string Query(const Poco::Net::HTTPServerRequest& request, const std::string& name)
{
    for (const auto& [key, value] : Poco::URI(request.getURI()).getQueryParameters()) {
        if (key == name) {
            return value;
        }
    }
    return {};
}

} // namespace

MagicExpressionService::MagicExpressionService(std::string dataDir, AccountLookup lookup)
    : m_dataDir(std::move(dataDir)), m_lookup(std::move(lookup))
{
}

std::string MagicExpressionService::MakePng(int width, int height, uint32_t fill, uint32_t disc, int radius)
{
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw.push_back('\0');
        for (int x = 0; x < width; ++x) {
            const int dx = x - width / 2;
            const int dy = y - height / 2;
            const uint32_t colour = dx * dx + dy * dy <= radius * radius ? disc : fill;
            Put32(raw, colour);
        }
    }
    std::ostringstream packed;
    {
        Poco::DeflatingOutputStream deflate(packed, Poco::DeflatingStreamBuf::STREAM_ZLIB);
        deflate.write(raw.data(), static_cast<std::streamsize>(raw.size()));
        deflate.close();
    }
    std::string header;
    Put32(header, static_cast<uint32_t>(width));
    Put32(header, static_cast<uint32_t>(height));
    header += std::string("\x08\x06\x00\x00\x00", 5);
    std::string png("\x89PNG\r\n\x1a\n", 8);
    PngChunk(png, "IHDR", header);
    PngChunk(png, "IDAT", packed.str());
    PngChunk(png, "IEND", std::string());
    return png;
}

std::string MagicExpressionService::MakeZip(const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::string zip;
    std::string directory;
    for (const auto& [name, bytes] : entries) {
        const uint32_t offset = static_cast<uint32_t>(zip.size());
        const uint32_t crc = Crc32(bytes);
        const uint32_t size = static_cast<uint32_t>(bytes.size());
        PutLe(zip, 0x04034b50, 4);
        PutLe(zip, 20, 2); // version needed
        PutLe(zip, 0, 2);  // flags
        PutLe(zip, 0, 2);  // stored
        PutLe(zip, 0, 4);  // time and date
        PutLe(zip, crc, 4);
        PutLe(zip, size, 4);
        PutLe(zip, size, 4);
        PutLe(zip, static_cast<uint32_t>(name.size()), 2);
        PutLe(zip, 0, 2);
        zip += name;
        zip += bytes;

        PutLe(directory, 0x02014b50, 4);
        PutLe(directory, 20, 2);
        PutLe(directory, 20, 2);
        PutLe(directory, 0, 2);
        PutLe(directory, 0, 2);
        PutLe(directory, 0, 4);
        PutLe(directory, crc, 4);
        PutLe(directory, size, 4);
        PutLe(directory, size, 4);
        PutLe(directory, static_cast<uint32_t>(name.size()), 2);
        PutLe(directory, 0, 2); // extra
        PutLe(directory, 0, 2); // comment
        PutLe(directory, 0, 2); // disk
        PutLe(directory, 0, 2); // internal attributes
        PutLe(directory, 0, 4); // external attributes
        PutLe(directory, offset, 4);
        directory += name;
    }
    const uint32_t directoryOffset = static_cast<uint32_t>(zip.size());
    zip += directory;
    PutLe(zip, 0x06054b50, 4);
    PutLe(zip, 0, 2);
    PutLe(zip, 0, 2);
    PutLe(zip, static_cast<uint32_t>(entries.size()), 2);
    PutLe(zip, static_cast<uint32_t>(entries.size()), 2);
    PutLe(zip, static_cast<uint32_t>(directory.size()), 4);
    PutLe(zip, directoryOffset, 4);
    PutLe(zip, 0, 2);
    return zip;
}

void MagicExpressionService::Prepare(const std::string& base)
{
    m_base = base;
    const fs::path folder = fs::path(m_dataDir) / "magic";
    std::error_code error;
    fs::create_directories(folder, error);
    for (const Expression& e : kExpressions) {
        const fs::path picture = folder / (std::string(e.id) + ".png");
        if (!fs::exists(picture) && !WriteFile(picture, MakePng(60, 60, 0xFFFFFFFF, e.colour, 24))) {
            Log("MagicExpression", "cannot write " + picture.string());
        }
        const fs::path package = folder / (std::string(e.id) + ".zip");
        if (fs::exists(package)) {
            continue;
        }
        std::vector<std::pair<std::string, std::string>> entries;
        entries.emplace_back("config.json", "{\"durationtime\":" + std::to_string(e.durationMs) + "}");
        for (int i = 0; i < e.frames; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "img/%02d.png", i);
            // The disc grows frame by frame.
            entries.emplace_back(name, MakePng(120, 120, 0x00000000, e.colour, 12 + 40 * (i + 1) / e.frames));
        }
        if (!WriteFile(package, MakeZip(entries))) {
            Log("MagicExpression", "cannot write " + package.string());
        }
    }
}

void MagicExpressionService::Register(Router& router)
{
    router.Add("GET", kListPath, [this](auto& rq, auto& rs) { HandleList(rq, rs); });
    router.AddPrefix("GET", kFilePrefix, [this](auto& rq, auto& rs) { HandleFile(rq, rs); });
}

void MagicExpressionService::HandleList(Poco::Net::HTTPServerRequest& request,
                                        Poco::Net::HTTPServerResponse& response)
{
    std::string token;
    std::string appointId;
    try {
        token = Query(request, "token");
        appointId = Query(request, "appointId");
    } catch (const std::exception&) {
        SendJsonError(response, 400, "malformed address");
        return;
    }
    if (m_lookup(token) == nullptr) {
        Log("MagicExpression", "catalogue refused: unknown token (class " + appointId + ")");
        SendJson(response, 200, "{\"code\":" + std::to_string(kRefused) + ",\"msg\":\"invalid token\"}");
        return;
    }
    Poco::JSON::Array::Ptr list = new Poco::JSON::Array;
    for (const Expression& e : kExpressions) {
        Poco::JSON::Object::Ptr entry = new Poco::JSON::Object;
        entry->set("id", std::string(e.id));
        entry->set("zh_name", std::string(e.zhName));
        entry->set("en_name", std::string(e.enName));
        entry->set("pic", m_base + kFilePrefix + e.id + ".png");
        entry->set("zip", m_base + kFilePrefix + e.id + ".zip");
        entry->set("add_time", std::string(e.addTime));
        list->add(entry);
    }
    Poco::JSON::Object::Ptr res = new Poco::JSON::Object;
    res->set("expression", list);
    Poco::JSON::Object reply;
    reply.set("code", kListOk);
    reply.set("res", res);
    std::ostringstream out;
    reply.stringify(out);
    Log("MagicExpression", "catalogue for class " + appointId);
    SendJson(response, 200, out.str());
}

void MagicExpressionService::HandleFile(Poco::Net::HTTPServerRequest& request,
                                        Poco::Net::HTTPServerResponse& response)
{
    std::string name = request.getURI().substr(std::string(kFilePrefix).size());
    name = name.substr(0, name.find('?'));
    bool known = false;
    for (const Expression& e : kExpressions) {
        known = known || name == std::string(e.id) + ".png" || name == std::string(e.id) + ".zip";
    }
    std::string bytes;
    if (known) {
        std::ifstream in(fs::path(m_dataDir) / "magic" / name, std::ios::binary);
        std::ostringstream read;
        read << in.rdbuf();
        bytes = read.str();
    }
    if (bytes.empty()) {
        SendJsonError(response, 404, "no such expression file");
        return;
    }
    response.setStatus(Poco::Net::HTTPResponse::HTTP_OK);
    response.setContentType(name.size() > 4 && name.substr(name.size() - 4) == ".zip" ? "application/zip"
                                                                                      : "image/png");
    response.setContentLength(static_cast<std::streamsize>(bytes.size()));
    response.send().write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace backend
