#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

/// The text form of the arguments and results exchanged with Netscape. A format is a
/// comma-separated list of codes, one per argument: "DW" a 32-bit number in decimal, "CS"
/// text as it is, "QCS" text in double quotes with a backslash before each quote inside,
/// "BL" a boolean as TRUE or FALSE.
namespace dde_args {

using Value = std::variant<uint32_t, std::string, bool>;

/// The encoded arguments joined with ","; "" when there are none. A value whose type does
/// not fit its code counts as 0, "" or false.
std::string Encode(std::string_view format, const std::vector<Value>& values);

/// The fields of an argument text: comma-separated, a field starting with a double quote
/// running to its closing quote (a backslash before a quote keeps the quote).
std::vector<std::string> SplitFields(std::string_view text);

/// Decoded arguments: one value per code of the format; a missing field gives 0, "" or
/// false.
class CArgs {
  public:
    CArgs(std::string_view format, std::string_view text);
    uint32_t Number(size_t n) const;
    const std::string& Text(size_t n) const;
    bool Flag(size_t n) const;
    size_t Count() const { return values.size(); }

  private:
    std::vector<Value> values;
};

/// Reply data: exactly "DW" is 4 bytes and exactly "BL" 2 bytes of binary (little-endian);
/// any other format the encoded text with its terminating zero.
std::string EncodeReply(std::string_view format, const std::vector<Value>& values);
/// The reverse of EncodeReply; data too short for the binary forms gives 0 or false.
CArgs DecodeReply(std::string_view format, std::string_view data);

} // namespace dde_args
