/*
 * Keeps responses on disk in files named by a hash of the normalised URL, each a short text head
 * followed by the raw body. Store writes a temporary file and hands it to Commit, which stamps it,
 * renames it into place and calls Trim; Lookup, Remove and Enumerate read files back through
 * ReadEntry and DecodeHead. No index is held in memory: the directory is the shared state,
 * modification times decide the eviction order, and the URL inside the head settles whether a file
 * answers a request.
 */
#include "platform/inet/url_cache.h"

#include "platform/base/clock.h"
#include "platform/base/error.h"
#include "platform/base/home.h"
#include "platform/base/text.h"
#include "platform/inet/http_request.h"
#include "platform/inet/inet_error.h"
#include "platform/inet/url.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// DecodeHead refuses a file that does not start with exactly these bytes, so changing them makes
// existing entries unreadable.
constexpr std::string_view kMagic = "TWCACHE 1\n";
constexpr const char* kEntrySuffix = ".entry";
constexpr const char* kTempPrefix = ".tmp-";
// Bytes of an entry file read for its head when the body is not wanted.
constexpr size_t kHeadReadLimit = 128 * 1024;

std::atomic<uint64_t> defaultLimit{UrlCache::kDefaultLimit};

// Pads to 16 digits, so 255 gives 00000000000000ff and names have a fixed width; the 17th byte is
// the terminator.
std::string Hex(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

bool EndsWith(const std::string& text, const char* suffix) {
    std::string_view tail(suffix);
    // The length test comes first because the subtraction would wrap for a text shorter than the
    // suffix.
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Marks a use: the modification time of an entry file is its last use on the program's
// clock, which also lets tests order uses with a manual clock.
void MarkUsed(const std::string& path) {
    // Uses within one second keep their order by a counter in the sub-second part.
    static std::atomic<long> sequence{0};
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = Now();
    // The remainder keeps the counter below one billion, the range a nanosecond field accepts.
    times[0].tv_nsec = times[1].tv_nsec = sequence++ % 1000000000L;
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// "<label> <number>\n" at `pos`.
bool ReadField(std::string_view data, size_t& pos, std::string_view label, uint64_t& value) {
    // The label test must come first: once it matches, pos + label.size() is within the data, so
    // the second substr cannot throw.
    if (data.substr(pos, label.size()) != label || data.substr(pos + label.size(), 1) != " ")
        return false;
    pos += label.size() + 1;
    size_t end = data.find('\n', pos);
    if (end == std::string_view::npos || end == pos || end - pos > 20)
        return false;
    value = 0;
    for (size_t i = pos; i < end; ++i) {
        if (data[i] < '0' || data[i] > '9')
            return false;
        value = value * 10 + static_cast<uint64_t>(data[i] - '0');
    }
    pos = end + 1;
    return true;
}

// "<label> <length>\n<bytes>\n" at `pos`.
bool ReadBlock(std::string_view data, size_t& pos, std::string_view label, std::string& block) {
    uint64_t size = 0;
    // ReadField leaves pos at or before the end, so the subtraction cannot wrap. Comparing the
    // size with what remains, rather than adding it to pos, keeps a huge length from overflowing.
    if (!ReadField(data, pos, label, size) || size > data.size() - pos ||
        data.substr(pos + size, 1) != "\n")
        return false;
    block = std::string(data.substr(pos, size));
    pos += size + 1;
    return true;
}

bool ProcessAlive(const std::string& tempName) {
    // ".tmp-<pid>-..." names the process writing it.
    long pid =
        std::strtol(tempName.c_str() + std::char_traits<char>::length(kTempPrefix), nullptr, 10);
    // Signal 0 delivers nothing and only tests for the process. An error other than ESRCH, such as
    // lacking permission, still means it exists. The pid > 0 test matters because kill treats zero
    // and negative numbers as process groups.
    return pid > 0 && (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH);
}

struct FileInfo {
    std::string path;
    uint64_t size;
    int64_t used; // nanoseconds
};

} // namespace

UrlCache::UrlCache() : UrlCache(HomeSubdir("cache"), DefaultLimit()) {}

UrlCache::UrlCache(std::string directory, uint64_t limit)
    : directory_(std::move(directory)), limit_(limit) {
    // The result is ignored because the directory usually exists already; if it cannot be made,
    // Store fails when it opens its temporary file.
    mkdir(directory_.c_str(), 0700);
}

void UrlCache::SetDefaultLimit(uint64_t bytes) {
    // Reaches only caches constructed afterwards, since each one copies the limit into limit_.
    defaultLimit = bytes;
}
uint64_t UrlCache::DefaultLimit() {
    return defaultLimit;
}

std::string UrlCache::CacheKey(const std::string& url) {
    UrlComponents parts;
    if (!CrackUrl(url, parts) ||
        (parts.scheme != INTERNET_SCHEME_HTTP && parts.scheme != INTERNET_SCHEME_HTTPS))
        return url;
    // A bare IPv6 address needs brackets, or its own colons would run into the port appended
    // below.
    bool ipv6 = parts.hostName.find(':') != std::string::npos && parts.hostName.front() != '[';
    std::string key = ToLowerAscii(parts.schemeName) + "://" +
                      ToLowerAscii(ipv6 ? "[" + parts.hostName + "]" : parts.hostName);
    if (parts.port != DefaultPort(parts.scheme))
        key += ":" + std::to_string(parts.port);
    std::string target = parts.urlPath + parts.extraInfo;
    // With an empty path and "?q=1" as the extra part, the target becomes "/?q=1", so the host and
    // the target stay separated.
    if (target.empty() || target.front() != '/')
        target.insert(0, "/");
    return key + HttpRequest::EscapeTarget(target);
}

std::string UrlCache::PathFor(const std::string& url) const {
    return directory_ + "/" + Hex(Fnv1a64(CacheKey(url))) + kEntrySuffix;
}

std::string UrlCache::TempPath(const std::string& url) const {
    static std::atomic<unsigned> counter{0};
    // The process id keeps processes apart and the counter keeps calls within one apart.
    // ProcessAlive parses the id straight after the prefix, so that order must stay. The name
    // lacks the entry suffix, which hides unfinished files from Enumerate and TotalSize.
    return directory_ + "/" + kTempPrefix + std::to_string(getpid()) + "-" +
           std::to_string(counter++) + "-" + Hex(Fnv1a64(url));
}

std::string UrlCache::EncodeHead(const std::string& url, const std::string& headers,
                                 std::time_t stored) {
    std::string head(kMagic);
    head += "url " + std::to_string(url.size()) + "\n" + url + "\n";
    head += "stored " + std::to_string(static_cast<long long>(stored)) + "\n";
    head += "headers " + std::to_string(headers.size()) + "\n" + headers + "\n";
    head += "body\n";
    return head;
}

bool UrlCache::DecodeHead(std::string_view data, UrlCacheEntry& entry, size_t& bodyOffset) {
    if (data.substr(0, kMagic.size()) != kMagic)
        return false;
    size_t pos = kMagic.size();
    uint64_t stored = 0;
    // Fields must come in the order EncodeHead writes them. A failure can leave the entry partly
    // filled, so callers should pass one they can discard.
    if (!ReadBlock(data, pos, "url", entry.url) || !ReadField(data, pos, "stored", stored) ||
        !ReadBlock(data, pos, "headers", entry.headers) || data.substr(pos, 5) != "body\n")
        return false;
    entry.stored = static_cast<std::time_t>(stored);
    bodyOffset = pos + 5;
    return true;
}

bool UrlCache::ReadEntry(const std::string& path, bool withBody, UrlCacheEntry& entry) const {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file)
        return false;
    struct stat info {};
    // Asking the open descriptor ties size and time to the file being read, even if a rename
    // replaces the path meanwhile.
    fstat(fileno(file), &info);
    std::string data(withBody ? static_cast<size_t>(info.st_size)
                              : std::min<size_t>(static_cast<size_t>(info.st_size), kHeadReadLimit),
                     '\0');
    size_t got = std::fread(data.data(), 1, data.size(), file);
    std::fclose(file);
    data.resize(got);
    size_t bodyOffset = 0;
    if (!DecodeHead(data, entry, bodyOffset))
        return false;
    entry.lastUsed = info.st_mtime;
    // The head stores no body length; the body runs to the end of the file. Using the file's size
    // rather than the bytes read gives the right figure even when the body was not loaded.
    entry.bodySize = static_cast<uint64_t>(info.st_size) - bodyOffset;
    if (withBody)
        entry.body = data.substr(bodyOffset);
    return true;
}

bool UrlCache::Lookup(const std::string& url, UrlCacheEntry& entry) const {
    std::string path = PathFor(url);
    UrlCacheEntry found;
    // Two URLs could share a hash and so a file; the key stored in the head decides. Reading into
    // a local leaves the caller's entry untouched on a miss.
    if (!ReadEntry(path, true, found) || found.url != CacheKey(url)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    MarkUsed(path);
    found.lastUsed = Now();
    entry = std::move(found);
    return true;
}

bool UrlCache::Store(const std::string& url, const std::string& headers,
                     std::string_view body) const {
    // Only the body counts here. With the default limit of 50 MiB, the largest accepted body is
    // 13107200 bytes.
    if (body.size() > MaxEntrySize()) {
        SetLastError(ERROR_INTERNET_UNABLE_TO_CACHE_FILE);
        return false;
    }
    std::string temp = TempPath(url);
    FILE* file = std::fopen(temp.c_str(), "wb");
    if (!file) {
        SetLastError(ERROR_INTERNET_UNABLE_TO_CACHE_FILE);
        return false;
    }
    std::string head = EncodeHead(CacheKey(url), headers, Now());
    bool written = std::fwrite(head.data(), 1, head.size(), file) == head.size() &&
                   std::fwrite(body.data(), 1, body.size(), file) == body.size();
    // fclose stands first so that the file is closed even after a failed write; its own result
    // matters because buffered bytes may only be written then.
    if (std::fclose(file) != 0 || !written) {
        std::remove(temp.c_str());
        SetLastError(ERROR_INTERNET_UNABLE_TO_CACHE_FILE);
        return false;
    }
    return Commit(temp, url);
}

bool UrlCache::Commit(const std::string& tempPath, const std::string& url) const {
    std::string path = PathFor(url);
    // Stamped before the rename, so the entry never appears under its final name with a time from
    // the system clock that Trim could misorder.
    MarkUsed(tempPath);
    if (std::rename(tempPath.c_str(), path.c_str()) != 0) {
        // Commit takes over the temporary file: it is gone from its old name whether the rename
        // succeeds or fails.
        std::remove(tempPath.c_str());
        SetLastError(ERROR_INTERNET_UNABLE_TO_CACHE_FILE);
        return false;
    }
    Trim();
    return true;
}

bool UrlCache::Remove(const std::string& url) const {
    UrlCacheEntry entry;
    std::string path = PathFor(url);
    if (!ReadEntry(path, false, entry) || entry.url != CacheKey(url) || unlink(path.c_str()) != 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    return true;
}

std::vector<UrlCacheEntry> UrlCache::Enumerate() const {
    std::vector<UrlCacheEntry> entries;
    DIR* dir = opendir(directory_.c_str());
    if (!dir)
        return entries;
    while (dirent* item = readdir(dir)) {
        std::string name = item->d_name;
        UrlCacheEntry entry;
        if (EndsWith(name, kEntrySuffix) && ReadEntry(directory_ + "/" + name, false, entry))
            entries.push_back(std::move(entry));
    }
    closedir(dir);
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        // Equal times, which count whole seconds here, fall back to the URL so that the order is
        // repeatable.
        return a.lastUsed != b.lastUsed ? a.lastUsed > b.lastUsed : a.url < b.url;
    });
    return entries;
}

uint64_t UrlCache::TotalSize() const {
    uint64_t total = 0;
    DIR* dir = opendir(directory_.c_str());
    if (!dir)
        return 0;
    while (dirent* item = readdir(dir)) {
        struct stat info {};
        std::string name = item->d_name;
        if (EndsWith(name, kEntrySuffix) && stat((directory_ + "/" + name).c_str(), &info) == 0)
            total += static_cast<uint64_t>(info.st_size);
    }
    closedir(dir);
    return total;
}

void UrlCache::Trim() const {
    std::string lockPath = directory_ + "/.lock";
    int lock = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0)
        return;
    // Waits for any other trim to finish, so two processes do not count the same files and both
    // evict for one excess.
    flock(lock, LOCK_EX);
    std::vector<FileInfo> files;
    uint64_t total = 0;
    if (DIR* dir = opendir(directory_.c_str())) {
        while (dirent* item = readdir(dir)) {
            std::string name = item->d_name;
            std::string path = directory_ + "/" + name;
            // Files of running processes, this one included, are kept because they may still be
            // being written.
            if (name.rfind(kTempPrefix, 0) == 0 && !ProcessAlive(name)) {
                unlink(path.c_str());
                continue;
            }
            struct stat info {};
            if (!EndsWith(name, kEntrySuffix) || stat(path.c_str(), &info) != 0)
                continue;
            int64_t used =
                static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
            files.push_back({path, static_cast<uint64_t>(info.st_size), used});
            total += static_cast<uint64_t>(info.st_size);
        }
        closedir(dir);
    }
    std::sort(files.begin(), files.end(), [](const FileInfo& a, const FileInfo& b) {
        return a.used != b.used ? a.used < b.used : a.path < b.path;
    });
    for (const FileInfo& file : files) {
        // A total equal to the limit is accepted. With sizes 20, 20 and 15 and a limit of 50,
        // removing the oldest 20 leaves 35 and the loop stops.
        if (total <= limit_)
            break;
        // A file that could not be removed still counts, so the loop moves on to the next oldest.
        if (unlink(file.path.c_str()) == 0)
            total -= file.size;
    }
    flock(lock, LOCK_UN);
    close(lock);
}

} // namespace platform
