#include "SpeedTestRoutes.h"

#include "BackendLog.h"

#include <Poco/URI.h>
#include <algorithm>
#include <cctype>
#include <ostream>

namespace backend {
namespace {

constexpr const char* kWhere = "SpeedTestRoutes";
constexpr size_t kPieceBytes = 64 * 1024;

void HandleFile(Poco::Net::HTTPServerRequest& request, Poco::Net::HTTPServerResponse& response)
{
    std::string path;
    try {
        path = Poco::URI(request.getURI()).getPath();
    } catch (const std::exception&) {
        SendJsonError(response, 400, "malformed address");
        return;
    }
    const uint64_t bytes =
        SpeedTestRoutes::SizeOfName(path.substr(std::string(SpeedTestRoutes::kPrefix).size()));
    if (bytes == 0) {
        SendJsonError(response, 404, "no such test file: <bytes>.bin expected");
        return;
    }
    if (bytes > SpeedTestRoutes::kMaxBytes) {
        Log(kWhere, "refused: a test file above 64 MiB");
        SendJsonError(response, 400, "at most 67108864 bytes");
        return;
    }
    std::string piece(kPieceBytes, '\0');
    for (size_t i = 0; i < piece.size(); ++i) {
        piece[i] = static_cast<char>((i * 131) ^ (i >> 8));
    }
    response.setStatus(Poco::Net::HTTPResponse::HTTP_OK);
    response.setContentType("application/octet-stream");
    response.set("Cache-Control", "no-store");
    response.setContentLength64(static_cast<Poco::Int64>(bytes));
    std::ostream& out = response.send();
    uint64_t left = bytes;
    while (left > 0 && out.good()) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(left, piece.size()));
        out.write(piece.data(), static_cast<std::streamsize>(n));
        left -= n;
    }
    if (left > 0) {
        // The client went away (a stopped or timed-out test).
        Log(kWhere, "the download ended early, " + std::to_string(left) + " bytes unsent");
    }
}

} // namespace

uint64_t SpeedTestRoutes::SizeOfName(const std::string& name)
{
    const std::string suffix = ".bin";
    if (name.size() <= suffix.size() ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return 0;
    }
    const std::string digits = name.substr(0, name.size() - suffix.size());
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) {
        return 0;
    }
    uint64_t value = 0;
    for (const char c : digits) {
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > kMaxBytes) {
            return kMaxBytes + 1;
        }
    }
    return value;
}

void SpeedTestRoutes::Register(Router& router)
{
    router.AddPrefix("GET", kPrefix, [](auto& rq, auto& rs) { HandleFile(rq, rs); });
}

} // namespace backend
