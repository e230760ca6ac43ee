#pragma once

#include <string>
#include <string_view>
#include <vector>

// Key paths: names joined with "\", compared without regard to ASCII case.
namespace platform::registry {

/// Longest key name and longest value name accepted.
constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxValueNameLength = 16383;
/// Deepest key: the most names a key's path may hold below its root key (HKCR counts as
/// HKLM\Software\Classes). Deeper keys are refused when they would be created.
constexpr size_t kMaxKeyDepth = 512;

/// Splits a relative key path into its names. One trailing "\" is allowed; an empty name
/// anywhere else, a leading "\", a zero byte or an over-long name make the path malformed.
bool SplitKeyPath(std::string_view path, std::vector<std::string>& names);

/// `base` followed by the names, joined with "\".
std::string JoinKeyPath(const std::string& base, const std::vector<std::string>& names);

/// How many names an absolute path ("HKCU\A\B") holds below its root key.
size_t KeyDepth(std::string_view path);

/// A value name the store accepts: not over-long, no zero byte.
bool IsValidValueName(std::string_view name);

/// True when `path` equals `ancestor` or lies below it (ASCII case ignored).
bool IsAtOrBelow(std::string_view path, std::string_view ancestor);

/// Absolute paths (short root names) of the keys the platform treats specially.
inline constexpr std::string_view kRunKeyPath =
    "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::string_view kServicesKeyPath = "HKLM\\System\\CurrentControlSet\\Services";
inline constexpr std::string_view kClassesKeyPath = "HKLM\\Software\\Classes";

/// True for the Run key itself, whose values are autostart files.
bool IsRunKeyPath(std::string_view path);

} // namespace platform::registry
