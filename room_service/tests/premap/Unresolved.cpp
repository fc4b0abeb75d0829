// A system library whose symbol no library gives (a half-updated system):
// the loader refuses it where its functions are bound at load.
extern "C" int premap_nowhere();

extern "C" int premap_unresolved()
{
    return premap_nowhere();
}
