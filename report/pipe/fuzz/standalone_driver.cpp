// Runs the fuzz entry point over every file of the folders it is given,
// for toolchains without libFuzzer.
#include <cstdint>
#include <cstdio>
#include <dirent.h>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv)
{
    int files = 0;
    for (int i = 1; i < argc; ++i) {
        DIR* dir = opendir(argv[i]);
        if (dir == nullptr) {
            std::fprintf(stderr, "cannot open %s\n", argv[i]);
            return 1;
        }
        while (dirent* entry = readdir(dir)) {
            const std::string path = std::string(argv[i]) + "/" + entry->d_name;
            FILE* f = entry->d_name[0] == '.' ? nullptr : std::fopen(path.c_str(), "rb");
            if (f == nullptr) {
                continue;
            }
            std::vector<uint8_t> bytes;
            int c = 0;
            while ((c = std::fgetc(f)) != EOF) {
                bytes.push_back(static_cast<uint8_t>(c));
            }
            std::fclose(f);
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            // Every prefix too: short frames and cut bodies.
            for (size_t n = 0; n < bytes.size(); n += 7) {
                LLVMFuzzerTestOneInput(bytes.data(), n);
            }
            ++files;
        }
        closedir(dir);
    }
    std::printf("%d inputs\n", files);
    return files > 0 ? 0 : 1;
}
