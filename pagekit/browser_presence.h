#pragma once

/// Whether the browsers' automation classes are registered (their ProgID has a CLSID in
/// HKEY_CLASSES_ROOT): "InternetExplorer.Application" and "Netscape.Network.1".
bool IsIePresent();
bool IsNsPresent();
