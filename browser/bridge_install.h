#pragma once

#include <string>

/// The per-user registration of tarnwick-bridge with a browser: a host manifest named after
/// the host, in the folder where the browser looks for them, that names the program and the
/// one extension allowed to start it. The user still loads the extension in the browser.
class CBridgeInstall {
  public:
    enum class Browser { Chromium, Firefox };
    static constexpr const char* kHostName = "org.tarnwick.bridge";

    /// Where the browser looks for this user's host manifests.
    static std::string UserManifestDir(Browser browser);
    /// Where the browser looks for the host manifests of all users (the package puts the
    /// bridge's there, with the extension in the browser's folder for all users).
    static std::string SystemManifestDir(Browser browser);
    /// The manifest's text for a host program at `hostPath`.
    static std::string ManifestText(Browser browser, const std::string& hostPath);
    /// The bridge program beside this installation (its library folder); empty when there
    /// is none.
    static std::string FindBridge();
    /// The folder of the extension the user loads: the installed one, else the source tree's.
    static std::string FindExtension();
    /// Whether the browser itself is installed on this machine.
    static bool IsBrowserInstalled(Browser browser);

    /// Writes the manifest into `dir` (created when missing), replacing an older one whole.
    /// False with the reason in `error`.
    static bool Install(Browser browser, const std::string& dir, const std::string& hostPath,
                        std::string& error);
    /// Deletes the manifest; true when it is gone (also when it never was there).
    static bool Remove(const std::string& dir, std::string& error);
    /// A manifest is there and the program it names exists.
    static bool IsInstalled(const std::string& dir);
    /// The one step the user takes in the browser, as the Options dialog tells it: with the
    /// package installed (`forAll`) or from a source tree.
    static std::string UserStep(Browser browser, bool forAll);
};
