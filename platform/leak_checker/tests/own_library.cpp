// Exports one unmangled function, so that dlsym finds it by name.
extern "C" __attribute__((visibility("default"))) int KeptLibrariesOwn()
{
    return 42;
}
