// Loaded and closed by the loader tests.
extern "C" __attribute__((visibility("default"))) int ThreadCheckerLoadable()
{
    return 42;
}
