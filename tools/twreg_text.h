#pragma once

#include "platform/registry/registry.h"

#include <string>
#include <string_view>

// The text forms twreg reads and writes: key names with their root, quoted strings, hex
// bytes, decimal numbers and whole value lines ("Name" = sz "text").
namespace twreg {

/// A value as stored: its type and its bytes.
struct Value {
    platform::DWORD type = platform::REG_NONE;
    std::string data;
};

/// A key name such as "HKCU\Software\Vendor" (short or long root names, any case).
struct KeyName {
    platform::HKEY root = 0;
    std::string path; ///< below the root, "" for the root itself
};

/// How deep keys may be, as error messages say it.
std::string DepthLimitText();

/// Splits and checks a key name; false with `error` set when it is malformed or deeper
/// than the registry allows.
bool ParseKeyName(std::string_view text, KeyName& key, std::string& error);
/// How many levels below its root key the key lies in the registry.
size_t KeyDepth(const KeyName& key);
/// The key name with the long root name ("HKEY_CURRENT_USER\Software").
std::string FormatKeyName(const KeyName& key);
/// A key name as it appears in brackets: bytes that would break a line, and "%", as %XX.
std::string EncodeKeyLine(const std::string& name);
bool DecodeKeyLine(std::string_view text, std::string& name);

/// "..." with \\ \" \n \r \t \0 and \xHH escapes; other bytes below 0x20 are escaped too.
std::string Quote(std::string_view text);
/// Reads one quoted string at the start of `text` and moves past it.
bool Unquote(std::string_view& text, std::string& result, std::string& error);

std::string ToHex(std::string_view bytes);
bool FromHex(std::string_view hex, std::string& bytes, std::string& error);
/// A decimal number of 0..4294967295 with nothing else around it.
bool ParseDword(std::string_view text, platform::DWORD& value, std::string& error);

/// The four named types ("sz", "dword", "binary", "multi"); false for others.
bool ParseTypeName(std::string_view name, platform::DWORD& type);

/// The value line of the export format: `@` or a quoted name, "=", the type and its data.
/// Data that does not fit its type's form (a DWORD of another size, a malformed list) is
/// written as `hex(N)` with the type number, so that every value reads back unchanged.
std::string FormatValueLine(const std::string& name, const Value& value);
/// The strings of a well-formed multi-string value; false when it is not well-formed.
bool SplitMulti(const std::string& data, std::vector<std::string>& strings);
std::string JoinMulti(const std::vector<std::string>& strings);

} // namespace twreg
