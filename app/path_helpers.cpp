// The path helpers declared in url_helpers.h. Paths use "/" as the separator.
#include "app/url_helpers.h"

#include "platform/base/error.h"
#include "platform/kernel/file.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A zero byte would cut the path short at the system call: such a text names no file.
bool IsUsablePath(const std::string& path) {
    return !path.empty() && path.find('\0') == std::string::npos;
}

std::string LastSegment(const std::string& path) {
    return path.substr(path.rfind('/') + 1);
}

bool IsReplacedBySpace(unsigned char c) {
    return c < 0x20 || c == 0x7F || c == ' ';
}

bool IsReplacedByUnderscore(char c) {
    static const std::string reserved = "\"'*,/:;<>?\\|";
    return reserved.find(c) != std::string::npos;
}

// Creates the file only when nothing of that name exists and never follows a link, so that
// a file or link planted under the probe's name is not truncated or written through.
int CreateProbe(const std::string& path) {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

} // namespace

void AddBackslash(std::string& path) {
    // An empty path stays empty: "/" would turn "here" into the root.
    if (path.empty() || path.back() == '/')
        return;
    path += '/';
}

std::string GetCurrentDir() {
    return platform::CurrentDirectory();
}

bool DirectoryExists(const std::string& path) {
    return IsUsablePath(path) && platform::DirectoryExists(path);
}

bool FileExists(const std::string& path) {
    return IsUsablePath(path) && platform::FileExists(path);
}

bool CreateDirectoryPath(const std::string& path) {
    if (!IsUsablePath(path)) {
        platform::SetLastError(platform::ERROR_INVALID_NAME);
        return false;
    }
    return platform::CreateDirectories(path);
}

bool TestDirectoryWritable(const std::string& directory, std::string& errorText) {
    if (!IsUsablePath(directory)) {
        platform::SetLastError(platform::ERROR_PATH_NOT_FOUND);
        errorText = platform::ErrorText(platform::ERROR_PATH_NOT_FOUND);
        return false;
    }
    std::string path = directory;
    AddBackslash(path);
    path += "Tarnwick temporary file.tmp";
    int fd = CreateProbe(path);
    if (fd < 0 && errno == EEXIST) {
        // Left behind by an earlier test that was interrupted: it is ours to remove.
        unlink(path.c_str());
        fd = CreateProbe(path);
    }
    if (fd < 0) {
        platform::DWORD code = platform::ErrorFromErrno(errno);
        platform::SetLastError(code);
        errorText = platform::ErrorText(code);
        return false;
    }
    close(fd);
    if (unlink(path.c_str()) != 0) {
        platform::DWORD code = platform::ErrorFromErrno(errno);
        platform::SetLastError(code);
        errorText = platform::ErrorText(code);
        return false;
    }
    return true;
}

std::string GetFileName(const std::string& pathOrUrl) {
    std::string text = pathOrUrl.substr(0, pathOrUrl.find('?'));
    size_t slash = text.rfind('/');
    if (slash == std::string::npos)
        slash = text.rfind('\\');
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

std::string GetDirectory(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    // The root keeps its separator.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string GetExtension(const std::string& path) {
    // Only the file name counts: "/my.files/readme" has no extension.
    std::string name = LastSegment(path);
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string GetBaseName(const std::string& path) {
    std::string name = LastSegment(path);
    return name.substr(0, name.rfind('.'));
}

std::string MakeValidFileName(const std::string& text) {
    std::string result;
    result.reserve(text.size());
    char lastReplacement = 0; // the replacement written for the previous character, if any
    for (char c : text) {
        char replacement = 0;
        if (IsReplacedBySpace(static_cast<unsigned char>(c)))
            replacement = ' ';
        else if (IsReplacedByUnderscore(c))
            replacement = '_';
        if (replacement && replacement == lastReplacement)
            continue;
        result += replacement ? replacement : c;
        lastReplacement = replacement;
    }
    // "." and ".." name directories, not files.
    if (!result.empty() && result.find_first_not_of('.') == std::string::npos)
        result.assign(result.size(), '_');
    return result;
}
