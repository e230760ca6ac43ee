/*
 * Derives both places from the program's own path: for /opt/tw/bin/tarnwick, /opt/tw/bin/help is
 * preferred and /opt/tw/share/tarnwick/help is used when only that one has the page.
 */
#include "ui/main_dialog/help_file.h"

#include "platform/kernel/file.h"

#include <filesystem>

std::string HelpFilePath() {
    const std::filesystem::path program(platform::ProgramPath());
    const std::filesystem::path folder = program.parent_path();
    const std::filesystem::path beside = folder / "help" / "tw3.1.html";
    const std::filesystem::path installed =
        folder.parent_path() / "share" / "tarnwick" / "help" / "tw3.1.html";
    if (!platform::FileExists(beside.string()) && platform::FileExists(installed.string()))
        return installed.string();
    return beside.string();
}
