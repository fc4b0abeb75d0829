// Options of the sanitizer builds of the overlay tests. Qt, the test face and
// the runtime's base are not instrumented; only the overlay is checked. Qt's
// and fontconfig's allocations that live until exit are not the overlay's,
// nor glibc's setlocale's list of locale folders (made from LOCPATH, kept).
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=1:halt_on_error=1";
}

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt5\nleak:libfontconfig\nleak:libglib\nleak:libgobject\nleak:__argz_add_sep\n";
}

extern "C" const char* __tsan_default_options()
{
    return "halt_on_error=1 second_deadlock_stack=1 ignore_noninstrumented_modules=1";
}
