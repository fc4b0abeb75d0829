// Stands in for the report program and the restarted client in the crash
// layer's tests: writes its argv, one per line, to "<argv[0]>.args"
// (through a rename, so a reader never sees half of it), and the crash
// restart history it was given, when any, to "<argv[0]>.restarts".
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (const char* restarts = getenv("TAVLO_CRASH_RESTARTS")) {
        if (FILE* r = fopen((std::string(argv[0]) + ".restarts").c_str(), "w")) {
            fputs(restarts, r);
            fclose(r);
        }
    }
    const std::string target = std::string(argv[0]) + ".args";
    const std::string temp = target + ".tmp";
    FILE* f = fopen(temp.c_str(), "w");
    if (!f) {
        return 1;
    }
    for (int i = 0; i < argc; ++i) {
        fprintf(f, "%s\n", argv[i]);
    }
    fclose(f);
    return rename(temp.c_str(), target.c_str()) == 0 ? 0 : 1;
}
