// Writes a report where a checker's runtime would (the last log_path of
// ASAN_OPTIONS, "<path>.<pid>") and prints its pid: a program that a
// checker reported, on any build.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main()
{
    const char* options = std::getenv("ASAN_OPTIONS");
    const std::string text = options != nullptr ? options : "";
    const std::string key = "log_path=";
    const size_t at = text.rfind(key);
    if (at == std::string::npos) {
        std::fprintf(stderr, "no log_path in ASAN_OPTIONS\n");
        return 2;
    }
    const std::string path = text.substr(at + key.size(), text.find(':', at) - at - key.size());
    const std::string file = path + "." + std::to_string(::getpid());
    FILE* out = std::fopen(file.c_str(), "w");
    if (out == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", file.c_str());
        return 2;
    }
    std::fprintf(out, "==%d==ERROR: planted checker report of a started program\n", int(::getpid()));
    std::fclose(out);
    std::printf("%d\n", int(::getpid()));
    return 0;
}
