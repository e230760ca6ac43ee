#pragma once

#include <string>

/// What the start-up installation of the Internet Explorer helper came to.
struct CHelperInstallResult {
    /// 0 when all is well (or no Internet Explorer is installed); 251 when the library
    /// cannot be loaded or has no registration entry; 252 when the registration did not
    /// take (the class cannot be created, its emulation is not in place).
    unsigned message = 0;
    std::string file; ///< the library concerned
};

/// Registers the helper that fits the installed Internet Explorer (libtw3ie4.so above
/// version 3, libtw3ie3.so otherwise) from `directory`, then checks that it took.
CHelperInstallResult InstallIeHelpers(const std::string& directory);

/// Where the helper libraries lie: $TARNWICK_HELPER_DIR, else the lib folder beside the
/// program's own folder (the build tree), else the program's folder of the installed
/// library directory.
std::string HelperLibraryDir();
