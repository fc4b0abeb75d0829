// The main of a fuzz target on a compiler without libFuzzer (CI's): every
// seed file once, then a bounded number of seeded mutations of them (bit
// flips, boundary bytes and counts, cuts, repeats, splices), through the
// target's LLVMFuzzerTestOneInput. The same arguments as libFuzzer's for a
// short run: -runs=N -max_total_time=S -seed=K -max_len=L, then files or
// folders. The input that ends the program (a crash, a checker's report)
// is written to $TAVLO_FUZZ_CRASH_DIR (else the working folder) as
// "crash-<target>" first, so it can be replayed alone.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#include <sanitizer/common_interface_defs.h>
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

using Bytes = std::vector<uint8_t>;

const Bytes* g_current = nullptr;
std::string g_crashPath;

void SaveCurrent(int)
{
    // Async-signal-safe only: open, write, close.
    if (g_current != nullptr && !g_crashPath.empty()) {
        const int fd = ::open(g_crashPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            (void)!::write(fd, g_current->data(), g_current->size());
            ::close(fd);
        }
    }
}

void OnFatal(int signal)
{
    SaveCurrent(signal);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

bool ReadFile(const std::string& path, Bytes* out)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    uint8_t chunk[4096];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof(chunk), file)) > 0) {
        out->insert(out->end(), chunk, chunk + n);
    }
    std::fclose(file);
    return true;
}

void Collect(const std::string& path, std::vector<Bytes>* seeds)
{
    struct stat info
    {
    };
    if (::stat(path.c_str(), &info) != 0) {
        return;
    }
    if (!S_ISDIR(info.st_mode)) {
        Bytes bytes;
        if (ReadFile(path, &bytes)) {
            seeds->push_back(std::move(bytes));
        }
        return;
    }
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) {
        return;
    }
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.') {
            names.emplace_back(entry->d_name);
        }
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        Collect(path + "/" + name, seeds);
    }
}

struct Random
{
    uint64_t state;
    uint64_t Next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    size_t Below(size_t n) { return n == 0 ? 0 : size_t(Next() % n); }
};

void Mutate(Bytes* data, const std::vector<Bytes>& seeds, size_t maxLen, Random& random)
{
    static const uint32_t kBoundaries[] = {
        0, 1, 0x7f, 0x80, 0xff, 0x100, 0x7fff, 0x8000, 0xffff, 0x10000, 0x7fffffff, 0x80000000u, 0xffffffffu};
    const int steps = 1 + int(random.Below(4));
    for (int step = 0; step < steps; ++step) {
        const size_t size = data->size();
        switch (random.Below(8)) {
        case 0: // a bit flipped
            if (size > 0) {
                (*data)[random.Below(size)] ^= uint8_t(1u << random.Below(8));
            }
            break;
        case 1: // a boundary byte
            if (size > 0) {
                (*data)[random.Below(size)] = uint8_t(kBoundaries[random.Below(13)]);
            }
            break;
        case 2: // a boundary count of 2 or 4 bytes, either byte order
            if (size >= 4) {
                const uint32_t value = kBoundaries[random.Below(13)];
                const size_t at = random.Below(size - 3);
                const bool wide = random.Below(2) == 0;
                const bool big = random.Below(2) == 0;
                const int bytes = wide ? 4 : 2;
                for (int i = 0; i < bytes; ++i) {
                    const int shift = 8 * (big ? bytes - 1 - i : i);
                    (*data)[at + size_t(i)] = uint8_t(value >> shift);
                }
            }
            break;
        case 3: // cut short
            if (size > 0) {
                data->resize(random.Below(size));
            }
            break;
        case 4: // a range removed
            if (size > 1) {
                const size_t at = random.Below(size);
                const size_t count = 1 + random.Below(std::min<size_t>(size - at, 16));
                data->erase(data->begin() + long(at), data->begin() + long(at + count));
            }
            break;
        case 5: // a range repeated
            if (size > 0 && size < maxLen) {
                const size_t at = random.Below(size);
                const size_t count = 1 + random.Below(std::min<size_t>(size - at, 64));
                const Bytes part(data->begin() + long(at), data->begin() + long(at + count));
                data->insert(data->begin() + long(random.Below(size + 1)), part.begin(), part.end());
            }
            break;
        case 6: // random bytes inserted
        {
            const size_t count = 1 + random.Below(8);
            const size_t at = random.Below(size + 1);
            for (size_t i = 0; i < count; ++i) {
                data->insert(data->begin() + long(at), uint8_t(random.Next()));
            }
            break;
        }
        default: // another seed's tail spliced on
            if (!seeds.empty()) {
                const Bytes& other = seeds[random.Below(seeds.size())];
                const size_t from = random.Below(other.size() + 1);
                data->resize(random.Below(size + 1));
                data->insert(data->end(), other.begin() + long(from), other.end());
            }
            break;
        }
        if (data->size() > maxLen) {
            data->resize(maxLen);
        }
    }
}

long Option(const char* arg, const char* name, long fallback)
{
    const size_t length = std::strlen(name);
    return std::strncmp(arg, name, length) == 0 ? std::strtol(arg + length, nullptr, 10) : fallback;
}

} // namespace

int main(int argc, char** argv)
{
    long runs = 10000;
    long maxSeconds = 10;
    long seed = 1;
    long maxLen = 4096;
    std::vector<Bytes> seeds;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-') {
            runs = Option(argv[i], "-runs=", runs);
            maxSeconds = Option(argv[i], "-max_total_time=", maxSeconds);
            seed = Option(argv[i], "-seed=", seed);
            maxLen = Option(argv[i], "-max_len=", maxLen);
            continue;
        }
        Collect(argv[i], &seeds);
    }
    if (seeds.empty()) {
        std::fprintf(stderr, "fuzz replay: no seed inputs\n");
        return 2;
    }
    std::string name = argv[0];
    name = name.substr(name.find_last_of('/') + 1);
    const char* crashDir = std::getenv("TAVLO_FUZZ_CRASH_DIR");
    g_crashPath = std::string(crashDir != nullptr ? crashDir : ".") + "/crash-" + name;
    for (int signal : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL}) {
        std::signal(signal, OnFatal);
    }
    // A checker's report ends the program through _exit, past the signal
    // handlers: built with the address or thread checker, its death
    // callback saves the input; else, under a checker's options, it is
    // written before each run.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    __sanitizer_set_death_callback([] { SaveCurrent(0); });
    const bool checked = false;
#else
    const bool checked = std::getenv("ASAN_OPTIONS") != nullptr || std::getenv("TSAN_OPTIONS") != nullptr;
#endif

    const auto start = std::chrono::steady_clock::now();
    long done = 0;
    for (const Bytes& input : seeds) {
        g_current = &input;
        if (checked) {
            SaveCurrent(0);
        }
        LLVMFuzzerTestOneInput(input.data(), input.size());
        ++done;
    }
    Random random{uint64_t(seed) * 0x9E3779B97F4A7C15ull + 1};
    Bytes input;
    // -runs=-1: until the time is up.
    for (long run = 0; runs < 0 || run < runs; ++run) {
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(maxSeconds)) {
            break;
        }
        input = seeds[random.Below(seeds.size())];
        Mutate(&input, seeds, size_t(maxLen), random);
        g_current = &input;
        if (checked) {
            SaveCurrent(0);
        }
        LLVMFuzzerTestOneInput(input.data(), input.size());
        ++done;
    }
    g_current = nullptr;
    if (checked) {
        ::unlink(g_crashPath.c_str());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("fuzz replay %s: %zu seeds, %ld inputs in %.1f s\n", name.c_str(), seeds.size(), done,
                seconds);
    return 0;
}
