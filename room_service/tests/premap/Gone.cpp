// A library the engine was linked with and that the machine lacks: built,
// never placed where the loader looks.
extern "C" int premap_gone()
{
    return 1;
}
