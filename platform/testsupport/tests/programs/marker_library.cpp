// A library with nothing in it but its name, for the tests of where a
// library or a socket of a test may lie.
extern "C" __attribute__((visibility("default"))) int tavlo_marker_library()
{
    return 42;
}
