#include "transport/PeerFileSend.h"

#include "codec/PacketParser.h"
#include "imora/HeartbeatRecords.h"
#include "log/TaskLog.h"
#include "str/ImoraStr.h"
#include "transport/PeerLink.h"
#include "transport/PeerSvc.h"

#include <algorithm>
#include <sys/stat.h>

bool PeerFileSend::SplitPathW(const wchar_t* path, std::wstring* drive, std::wstring* dir,
                              std::wstring* fname, std::wstring* ext)
{
    if (path == nullptr) {
        return false;
    }
    std::wstring rest(path);
    std::wstring d;
    if (rest.size() >= 2 && rest[1] == L':') {
        d = rest.substr(0, 2);
        rest.erase(0, 2);
    }
    const size_t slash = rest.find_last_of(L"/\\");
    std::wstring folder = slash == std::wstring::npos ? std::wstring() : rest.substr(0, slash + 1);
    std::wstring file = slash == std::wstring::npos ? rest : rest.substr(slash + 1);
    const size_t dot = file.find_last_of(L'.');
    std::wstring e = dot == std::wstring::npos ? std::wstring() : file.substr(dot);
    if (dot != std::wstring::npos) {
        file.erase(dot);
    }
    const auto cut = [](std::wstring& s) {
        if (s.size() > 255) {
            s.resize(255);
        }
    };
    cut(folder);
    cut(file);
    cut(e);
    if (drive != nullptr) {
        *drive = d;
    }
    if (dir != nullptr) {
        *dir = folder;
    }
    if (fname != nullptr) {
        *fname = file;
    }
    if (ext != nullptr) {
        *ext = e;
    }
    return true;
}

int PeerFileSend::start(IPeerLink& link, const std::wstring& path)
{
    if (link.shutting_down()) {
        return -1;
    }
    std::string local;
    ImoraStr::WideToUtf8(path, local);
    struct stat status
    {
    };
    if (::stat(local.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return -1;
    }
    Job job;
    job.file.reset(std::fopen(local.c_str(), "rb"));
    if (!job.file) {
        return -1;
    }
    job.size = static_cast<uint64_t>(status.st_size);
    job.path = path;
    std::wstring fname;
    std::wstring ext;
    SplitPathW(path.c_str(), nullptr, nullptr, &fname, &ext);
    ImoraStr::WideToUtf8(fname + ext, job.name);
    jobs_.push_back(std::move(job));
    active_ = static_cast<uint32_t>(jobs_.size());
    if (jobs_.size() == 1) {
        pump(link);
    }
    return 0;
}

int PeerFileSend::send_chunks(IPeerLink& link, Job& job)
{
    int result = -1;
    while (job.offset < job.size && !link.shutting_down()) {
        const size_t n =
            static_cast<size_t>(std::min<uint64_t>(job.size - job.offset, TPeerSvc::kFilePieceBytes));
        CFTransSaveToDisk piece;
        piece.name = job.name;
        piece.size = job.size;
        piece.offset = job.offset;
        piece.data.resize(n);
        if (fseeko(job.file.get(), static_cast<off_t>(job.offset), SEEK_SET) != 0 ||
            std::fread(piece.data.data(), 1, n, job.file.get()) != n) {
            result = -1;
            break;
        }
        imora::RecordRef<CFTransSaveToDisk> body(piece);
        SPacket packet;
        packet.body = &body;
        ACE_Message_Block* block = nullptr;
        const int packed = PacketParser::Instance().Pack(packet, block);
        packet.body = nullptr;
        if (packed != 0 || block == nullptr) {
            imora::LogError("send packet fail, packet it fail, cmd_id = %x\n", body.get_cmd_id());
            result = -1;
            break;
        }
        result = link.send_mb_syn(block);
        if (result == 0 || result == 1) {
            job.offset += n;
        }
        if (result != 1) {
            break;
        }
    }
    if (result == -1 || job.offset >= job.size) {
        jobs_.pop_front();
        active_ = static_cast<uint32_t>(jobs_.size());
    }
    return result;
}

void PeerFileSend::pump(IPeerLink& link)
{
    // A job that ends hands over to the next at once instead of waiting for
    // some later drain of the output queue.
    while (!jobs_.empty()) {
        const size_t before = jobs_.size();
        send_chunks(link, jobs_.front());
        if (jobs_.size() == before) {
            return;
        }
    }
}

void PeerFileSend::resume(IPeerLink& link)
{
    if (active_ != 0 && !jobs_.empty()) {
        pump(link);
    }
}

void PeerFileSend::stop()
{
    jobs_.clear();
    active_ = 0;
}
