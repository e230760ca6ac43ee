// In builds with the leak checker: the font configuration library keeps its caches for the
// life of the process on purpose and never frees them; they are not leaks of ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
