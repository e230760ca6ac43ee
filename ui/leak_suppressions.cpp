// In builds with the leak checker: the font configuration and D-Bus libraries keep caches
// for the life of the process on purpose and never free them; they are not leaks of ours.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libdbus-1.so\n";
}
