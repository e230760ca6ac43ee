#pragma once

#include <string>
#include <string_view>
#include <vector>

// Key paths: names joined with "\", compared without regard to ASCII case.
namespace platform::registry {

/// Longest key name and longest value name accepted.
constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxValueNameLength = 16383;

/// Splits a relative key path into its names. One trailing "\" is allowed; an empty name
/// anywhere else, a leading "\", a zero byte or an over-long name make the path malformed.
bool SplitKeyPath(std::string_view path, std::vector<std::string>& names);

/// `base` followed by the names, joined with "\".
std::string JoinKeyPath(const std::string& base, const std::vector<std::string>& names);

/// True when `path` equals `ancestor` or lies below it (ASCII case ignored).
bool IsAtOrBelow(std::string_view path, std::string_view ancestor);

/// Absolute paths (short root names) of the keys the platform treats specially.
inline constexpr std::string_view kRunKeyPath =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::string_view kServicesKeyPath = "HKLM\\System\\CurrentControlSet\\Services";
inline constexpr std::string_view kClassesKeyPath = "HKLM\\Software\\Classes";

} // namespace platform::registry
