// Options of the sanitizer builds of the callback race test. Qt and the
// base library are not instrumented: only the test's own code (the adapter
// and the registry's templates) is checked, and leaks of the uninstrumented
// libraries are not ours.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0:halt_on_error=1";
}

extern "C" const char* __tsan_default_options()
{
    return "halt_on_error=1 second_deadlock_stack=1 ignore_noninstrumented_modules=1";
}
