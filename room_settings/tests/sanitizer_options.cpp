// The sanitizer build of the facade test: Qt and the base library are not
// instrumented, so their leaks are not ours.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0:halt_on_error=1";
}
