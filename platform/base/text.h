#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// ASCII text helpers: the program compares names and schemes without regard to ASCII case.
namespace platform {

char ToLowerAscii(char c);
char ToUpperAscii(char c);
std::string ToLowerAscii(std::string_view text);
std::string ToUpperAscii(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
/// <0, 0, >0 like strcmp, comparing ASCII letters without regard to case.
int CompareNoCase(std::string_view a, std::string_view b);
std::string_view TrimSpaces(std::string_view text);
/// The 64-bit FNV-1a hash of a text: short stable names for files keyed by long texts.
uint64_t Fnv1a64(std::string_view text);
/// True for a non-empty text of decimal digits only.
bool IsAllDigits(std::string_view text);
/// The value of a hexadecimal digit (either case), -1 for any other character.
int HexDigitValue(char c);
/// 0..11 for a name starting with an English month abbreviation ("Jan", "february"), -1
/// otherwise.
int MonthFromName(std::string_view name);

} // namespace platform
