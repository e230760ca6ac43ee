#pragma once

#include "tools/twreg_text.h"

#include <string>
#include <string_view>
#include <vector>

namespace twreg {

/// One key of an import file with the values given for it.
struct ImportKey {
    KeyName key;
    std::vector<std::pair<std::string, Value>> values;
};

/// Reads the text that `twreg export` writes:
///
///     ; comment
///     [HKEY_CURRENT_USER\Software\Vendor]
///     @ = sz "default value"
///     "Count" = dword 42
///     "Blob" = binary 00ff10
///     "List" = multi "one" "two"
///     "Other" = hex(0) 0102
///
/// The whole text is read before anything is written, so a syntax error anywhere writes
/// nothing. Key names in brackets encode "%" and control bytes as %XX. A UTF-8 byte-order
/// mark at the start is skipped.
class CTwregImport {
  public:
    bool Parse(std::string_view text);

    const std::vector<ImportKey>& Keys() const { return keys_; }
    /// "line N: what is wrong".
    const std::string& Error() const { return error_; }

  private:
    enum class State { Start, InKey };

    bool ParseLine(std::string_view line);
    bool ParseKeyLine(std::string_view line);
    bool ParseValueLine(std::string_view line);
    bool ParseData(platform::DWORD type, std::string_view rest, Value& value);
    bool Fail(const std::string& what);

    State state_ = State::Start;
    size_t line_ = 0;
    std::vector<ImportKey> keys_;
    std::string error_;
};

} // namespace twreg
