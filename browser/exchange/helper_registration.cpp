/*
 * Finds the path of the library that holds this code and builds text values for its registration.
 */
#include "browser/exchange/helper_registration.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>

std::string HelperModulePath() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&HelperModulePath), &info) || !info.dli_fname)
        return {};
    char resolved[PATH_MAX];
    // When the path cannot be resolved, the loader's own name for the library is used.
    return realpath(info.dli_fname, resolved) ? resolved : info.dli_fname;
}

platform::RegBatchValue RegText(const std::string& name, const std::string& value) {
    return {name, platform::REG_SZ, value};
}
