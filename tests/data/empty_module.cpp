// A library with no resources of the plug-in's kind, to stand in for a
// language library that offers nothing.
extern "C" int VibrelEmptyModule() {
    return 0;
}
