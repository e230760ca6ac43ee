#pragma once

#include <string>

/// The program the registry names for Internet Explorer: the default value of HKLM
/// "Software\Microsoft\Windows\CurrentVersion\App Paths\IEXPLORE.EXE"; false when none.
bool InternetExplorerProgram(std::string& path);
/// Netscape's program: the "Install Directory" of HKLM "Software\Netscape\Netscape
/// Navigator\Main" (or of "...\<CurrentVersion>\Main") followed by "Program/netscape";
/// false when neither is registered.
bool NetscapeProgram(std::string& path);

/// Starts a browser program (no shell, no arguments); false with the system's error text.
bool StartBrowserProgram(const std::string& path, std::string& errorText);
