#pragma once

// Whether a browser is installed: its automation class is registered (ProgID with a CLSID
// under HKEY_CLASSES_ROOT).

bool IsIePresent(); ///< "InternetExplorer.Application"
bool IsNsPresent(); ///< "Netscape.Network.1"
