#pragma once

#include <cstdio>
#include <set>
#include <string>
#include <vector>

/// The command line of a browser stand-in: "--register", "--script FILE", "--help" and the
/// flags of the stand-in's own.
class CStandInCommandLine {
  public:
    using Usage = void (*)(std::FILE* out);

    /// `program` names the stand-in where its own path cannot be read; `usage` prints the
    /// help text.
    CStandInCommandLine(const char* program, std::vector<std::string> ownFlags, Usage usage);

    /// Reads the arguments; false when the program is to stop at once with `status` (0
    /// after "--help", 2 after a bad argument, the help text printed either way).
    bool Parse(int argc, char** argv, int& status);

    bool RegisterOnly() const { return registerOnly; }
    bool Has(const std::string& flag) const { return flags.count(flag) != 0; }
    /// Opens the script (standard input when none was named); false after printing why.
    bool OpenScript(int& fd) const;
    /// The path of the running program, which the registry names as the installed browser.
    std::string SelfPath() const;

  private:
    const char* program;
    std::vector<std::string> ownFlags;
    Usage usage;
    bool registerOnly = false;
    std::string script;
    std::set<std::string> flags;
};
