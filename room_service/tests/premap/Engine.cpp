// An engine library over one library that does not load (which one is the
// build's choice: PREMAP_NEED).
extern "C" int PREMAP_NEED();

extern "C" int premap_engine()
{
    return PREMAP_NEED();
}
