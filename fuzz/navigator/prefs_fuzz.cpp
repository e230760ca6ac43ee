// Reads arbitrary text as a prefs.js; what was read must be written and read back the same.
#include "peers/navigator/nav_prefs.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CNavPrefs prefs;
    prefs.Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    CNavPrefs back;
    back.Parse(prefs.Serialize());
    if (back.Values() != prefs.Values())
        std::abort();
    return 0;
}
