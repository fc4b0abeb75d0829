#include "FileUploads.h"

#include "BackendLog.h"
#include "SignallingServer.h"
#include "imora/FTransRecords.h"
#include "imora/HeartbeatRecords.h"

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace backend {
namespace {

using Access = SignallingServer::Access;

// The client sends pieces of at most 512 KiB.
constexpr size_t kMaxPieceBytes = 512 * 1024;
constexpr uint64_t kMaxFileBytes = uint64_t{1} << 30;
constexpr size_t kMaxNameBytes = 255;

bool PlainFileName(const std::string& name)
{
    return !name.empty() && name.size() <= kMaxNameBytes && name != "." && name != ".." &&
           name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

struct Upload
{
    uint64_t size = 0;
    uint64_t received = 0;
};

struct Uploads
{
    std::string dir;
    std::mutex lock;
    std::map<std::pair<uint64_t, std::string>, Upload> open; // by uid and name
};

// Appends one piece; false (with *why) when it breaks the upload.
bool Append(Uploads& up, uint64_t uid, const CFTransSaveToDisk& piece, bool* done, std::string* why)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(up.dir) / "uploads" / std::to_string(uid);
    const fs::path part = folder / (piece.name + ".part");
    std::lock_guard<std::mutex> guard(up.lock);
    const auto key = std::make_pair(uid, piece.name);
    if (piece.offset == 0) {
        up.open[key] = Upload{piece.size, 0};
    }
    auto found = up.open.find(key);
    if (found == up.open.end() || found->second.size != piece.size ||
        found->second.received != piece.offset || piece.data.size() > kMaxPieceBytes || piece.data.empty() ||
        piece.offset + piece.data.size() > piece.size) {
        *why = "piece at " + std::to_string(piece.offset) + " of " + std::to_string(piece.data.size()) +
               " bytes does not continue the upload";
        up.open.erase(key);
        return false;
    }
    std::error_code error;
    fs::create_directories(folder, error);
    FILE* file = std::fopen(part.c_str(), piece.offset == 0 ? "wb" : "ab");
    const bool written =
        file != nullptr && std::fwrite(piece.data.data(), 1, piece.data.size(), file) == piece.data.size();
    if (file == nullptr || std::fclose(file) != 0 || !written) {
        *why = "cannot write " + part.string();
        up.open.erase(key);
        return false;
    }
    found->second.received += piece.data.size();
    *done = found->second.received == found->second.size;
    if (*done) {
        up.open.erase(found);
        fs::rename(part, folder / piece.name, error);
        if (error) {
            *why = "cannot finish " + part.string() + ": " + error.message();
            return false;
        }
    }
    return true;
}

} // namespace

void AddFileUploads(SignallingServer& server, const std::string& dataDir)
{
    auto up = std::make_shared<Uploads>();
    up->dir = dataDir;
    server.HandleRecord<CFTransSaveToDisk>(
        Access::SignedIn,
        [up](SignallingSession& session, const SPacketHead& head, CFTransSaveToDisk& piece) {
            if (!PlainFileName(piece.name) || piece.size == 0 || piece.size > kMaxFileBytes) {
                SignallingServer::Refuse(session, head.cmd_id, "upload name or size refused");
                return;
            }
            bool done = false;
            std::string why;
            if (!Append(*up, session.Uid(), piece, &done, &why)) {
                SignallingServer::Refuse(session, head.cmd_id, why + "; upload dropped");
            } else if (done) {
                Log("Uploads", std::to_string(session.Uid()) + " uploaded " + piece.name + " (" +
                                   std::to_string(piece.size) + " bytes)");
            }
        });
    // The ping test comes back as it went.
    server.HandleRecord<FtransPingTest>(
        Access::SignedIn, [](SignallingSession& session, const SPacketHead& head, FtransPingTest& ping) {
            ping.context = head.context;
            session.Reply(head, ping);
        });
}

} // namespace backend
