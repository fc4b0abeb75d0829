// Options of the AddressSanitizer build of the catalogue's tests. Qt and the
// base library are not instrumented; what they keep until exit is not ours,
// nor glibc's setlocale's list of locale folders (made from LOCPATH, kept).
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=1:halt_on_error=1";
}

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt5\nleak:libQZAssistant\nleak:libcurl\nleak:libssl\nleak:libcrypto\nleak:__argz_add_"
           "sep\n";
}
