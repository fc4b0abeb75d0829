// An adapter library without DllGetClassObject, for the loader's tests.
extern "C" __attribute__((visibility("default"))) int ScriptedNoExport()
{
    return 1;
}
