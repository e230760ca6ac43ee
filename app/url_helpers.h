#pragma once

#include <ctime>
#include <string>

// URL, path and other small helpers shared by the subsystems. All take any text.

/// True when the text is not empty, cracks, and its scheme is HTTP or HTTPS; then one
/// trailing "/" is removed.
bool IsHttpUrl(std::string& url);
/// Prefixes "http://" when the text contains no "://", then IsHttpUrl.
bool MakeHttpUrl(std::string& url);
/// Prefixes "ftp://" (text starting with "ftp.") or "http://" when it has no "://".
void AddScheme(std::string& url);
/// Removes everything from the first "#"; true when something was removed.
bool CutFragment(std::string& url);
/// Removes one trailing "/".
void CutTrailingSlash(std::string& url);
bool SplitUrl(const std::string& url, std::string& scheme, std::string& host, std::string& path,
              std::string& extra, std::string& extension);
bool GetServerName(const std::string& url, std::string& name);
bool GetServerPrefix(const std::string& url, std::string& prefix);
std::string GetHostAndPort(const std::string& url);
std::string GetUrlExtension(const std::string& url);
std::string GetFileNameForUrl(const std::string& url);
bool ResolveHostAddress(const std::string& name, std::string& address);

void AddBackslash(std::string& path); ///< appends the path separator "/"
std::string GetCurrentDir();
bool DirectoryExists(const std::string& path);
bool FileExists(const std::string& path);
bool CreateDirectoryPath(const std::string& path);
bool TestDirectoryWritable(const std::string& directory, std::string& errorText);
std::string GetFileName(const std::string& pathOrUrl);
std::string GetDirectory(const std::string& path);
std::string GetExtension(const std::string& path);
std::string GetBaseName(const std::string& path);
std::string MakeValidFileName(const std::string& text);

bool RunProgram(const std::string& file, std::string& errorText);
bool IsWindowsNT();
int Clamp(int value, int low, int high);
bool ReadMachineText(const std::string& key, const std::string& value, std::string& text);
std::time_t MakeTime(int year, int month, int day, int hour, int minute, int second);
std::string FormatDate(std::time_t time);
std::string FormatDateTime(std::time_t time);
