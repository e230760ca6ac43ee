#pragma once

/// Installs the browser helper servers that fit the installed Internet Explorer version, as
/// the program does at every start: registers the helper library and its browser helper
/// object key. Failures show their message and never stop the start-up.
void InstallBrowserHelpers();
