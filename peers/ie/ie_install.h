#pragma once

#include <string>

/// Writes what an installed Internet Explorer leaves in the registry: the automation class
/// "InternetExplorer.Application", the App Paths entry of the executable, the version key
/// (3.02 for the Internet Explorer 3 mode, else 5.50.4522.1800) and the HTML document class.
bool RegisterStandIn(const std::string& executable, bool ie3);
