#pragma once

#include "tools/twreg_text.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace twreg {

/// Exit codes of twreg.
constexpr int kExitOk = 0;
constexpr int kExitError = 1;   // bad input or a failed operation
constexpr int kExitMissing = 2; // the key or value does not exist

/// Closes a key handle when it goes out of scope.
class CKeyHolder {
  public:
    CKeyHolder() = default;
    ~CKeyHolder() {
        if (key_)
            platform::RegCloseKey(key_);
    }
    CKeyHolder(const CKeyHolder&) = delete;
    CKeyHolder& operator=(const CKeyHolder&) = delete;
    platform::HKEY* Out() { return &key_; }
    platform::HKEY Get() const { return key_; }

  private:
    platform::HKEY key_ = 0;
};

/// One open key of a tree being written, with the sub-keys still to visit.
struct KeyFrame {
    CKeyHolder handle;
    KeyName name;
    std::vector<std::string> subKeys;
    size_t next = 0;
};

/// The commands of twreg, a command-line editor of the registry of the current home.
class CTwregCommands {
  public:
    CTwregCommands(std::istream& in, std::ostream& out, std::ostream& err)
        : in_(in), out_(out), err_(err) {}

    /// Runs one command line (without the program name); returns the exit code.
    int Run(std::vector<std::string> args);

    static const char* Usage();

  private:
    int Set(const std::vector<std::string>& args);
    int Get(const std::vector<std::string>& args);
    int List(const std::vector<std::string>& args, bool recursive);
    int Delete(const std::vector<std::string>& args, bool recursive);
    int Export(const std::vector<std::string>& args);
    int Import(const std::vector<std::string>& args);

    bool ParseValue(const std::vector<std::string>& args, Value& value);
    /// Writes a key's block (and with `recursive` those of every key below it).
    int WriteKey(const KeyName& key, bool recursive, bool valuesOnly);
    /// Opens `path` below `parent` into `frame` and writes its block.
    int WriteBlock(platform::HKEY parent, const std::string& path, const KeyName& name,
                   bool valuesOnly, KeyFrame& frame);
    /// The text of an import: a file, or standard input for "-".
    bool ReadInput(const std::string& source, std::string& text);
    bool ReadValue(platform::HKEY key, const std::string& name, Value& value,
                   platform::DWORD& error);
    /// Reports a failed registry call; the exit code that goes with it.
    int Failed(const std::string& what, platform::DWORD error);
    int BadInput(const std::string& what);
    bool OpenKey(const std::string& text, KeyName& name);

    std::istream& in_;
    std::ostream& out_;
    std::ostream& err_;
};

} // namespace twreg
