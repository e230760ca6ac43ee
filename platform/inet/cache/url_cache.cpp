#include "platform/inet/cache/url_cache.h"

#include "platform/base/clock.h"
#include "platform/base/error.h"
#include "platform/base/home.h"
#include "platform/base/text.h"
#include "platform/inet/cache/cache_file.h"
#include "platform/inet/cache/cache_index.h"
#include "platform/inet/cache/cache_scan.h"
#include "platform/inet/cache/cache_store_queue.h"
#include "platform/inet/http/http_request.h"
#include "platform/inet/inet_error.h"
#include "platform/inet/url/url.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr std::string_view kMagic = "TWCACHE 1\n";
constexpr const char* kEntrySuffix = ".entry";
// Bytes of an entry file read first for its head when the body is not wanted; a longer
// head is read on until it is whole.
constexpr size_t kHeadReadStart = 64 * 1024;

std::atomic<uint64_t> defaultLimit{UrlCache::kDefaultLimit};

std::string Hex(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// "<label> <number>\n" at `pos`.
bool ReadField(std::string_view data, size_t& pos, std::string_view label, uint64_t& value) {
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
    if (!ReadField(data, pos, label, size) || size > data.size() - pos ||
        data.substr(pos + size, 1) != "\n")
        return false;
    block = std::string(data.substr(pos, size));
    pos += size + 1;
    return true;
}

bool Fail(DWORD error) {
    SetLastError(error);
    return false;
}

// The entry files of a directory in order of last use, oldest first.
void SortByUse(std::vector<CacheScan::File>& files) {
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
        return a.usedNs != b.usedNs ? a.usedNs < b.usedNs : a.name < b.name;
    });
}

// The totals after an entry of `removed` bytes left and one of `added` bytes came (either
// may be missing). When the record cannot have held the entry that left, the files are
// counted again instead.
CacheIndex::Totals Changed(CacheIndex::Totals totals, std::optional<uint64_t> removed,
                           std::optional<uint64_t> added, const std::string& dir) {
    if (removed && (totals.entries == 0 || totals.bytes < *removed))
        return CacheScan::Of(dir).totals;
    if (removed) {
        totals.bytes -= *removed;
        --totals.entries;
    }
    if (added) {
        totals.bytes += *added;
        ++totals.entries;
    }
    return totals;
}

// A regular file at `path`, and its size.
bool IsRegularFile(const std::string& path, uint64_t& size) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    size = static_cast<uint64_t>(info.st_size);
    return true;
}

// Puts the new entry file in place at `path`. A new name takes one call; an old entry goes
// first (`replaced`: its size, when it was a regular file), because ext4 writes out a file's data
// at once when it is renamed over another file (its guard for files replaced that way), which costs
// milliseconds. A reader between the two steps finds no entry, never a part of one.
bool PutInPlace(CacheFile& file, const std::string& path, std::optional<uint64_t>& replaced) {
    if (file.PutAt(path, false))
        return true;
    if (errno != EEXIST && errno != EINVAL && errno != ENOSYS)
        return false;
    // EINVAL, ENOSYS: a file system or kernel that cannot refuse to replace.
    const bool replace = errno != EEXIST;
    // Whatever else was planted under the name (a link, a FIFO) goes too; a directory stays,
    // and the entry is not stored.
    uint64_t size = 0;
    const bool regular = IsRegularFile(path, size);
    if (unlink(path.c_str()) == 0 && regular)
        replaced = size;
    return file.PutAt(path, replace);
}

} // namespace

UrlCache::UrlCache() : UrlCache(HomeSubdir("cache"), DefaultLimit()) {}

UrlCache::UrlCache(std::string directory, uint64_t limit)
    : directory_(std::move(directory)), limit_(limit),
      index_(std::make_unique<CacheIndexFile>(directory_ + "/" + CacheIndex::kName)) {
    usable_ = PrepareDirectory();
}

UrlCache::~UrlCache() = default;
UrlCache::UrlCache(UrlCache&&) noexcept = default;
UrlCache& UrlCache::operator=(UrlCache&&) noexcept = default;

std::shared_ptr<const UrlCache> UrlCache::Shared() {
    static std::mutex lock;
    static std::shared_ptr<const UrlCache> cache;
    static std::string madeFor;
    // The home follows these variables; tests and helpers give each world its own.
    std::string key = std::to_string(DefaultLimit());
    for (const char* name : {"TARNWICK_HOME", "XDG_DATA_HOME", "HOME"}) {
        const char* value = std::getenv(name);
        key += std::string("\n") + (value ? value : "");
    }
    std::lock_guard guard(lock);
    if (!cache || key != madeFor) {
        cache = std::make_shared<const UrlCache>();
        madeFor = key;
    }
    return cache;
}

void UrlCache::SetDefaultLimit(uint64_t bytes) {
    defaultLimit = bytes;
}
uint64_t UrlCache::DefaultLimit() {
    return defaultLimit;
}

bool UrlCache::PrepareDirectory() {
    mkdir(directory_.c_str(), 0700);
    int fd = open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat info {};
    bool mine = fstat(fd, &info) == 0 && info.st_uid == geteuid();
    // Responses may hold what only this user should read: an existing cache made with a
    // looser mode is closed to others.
    if (mine && (info.st_mode & 07777) != 0700)
        mine = fchmod(fd, 0700) == 0;
    close(fd);
    return mine;
}

std::string UrlCache::CacheKey(const std::string& url) {
    UrlComponents parts;
    if (!CrackUrl(url, parts) ||
        (parts.scheme != INTERNET_SCHEME_HTTP && parts.scheme != INTERNET_SCHEME_HTTPS))
        return url;
    bool ipv6 = parts.hostName.find(':') != std::string::npos && parts.hostName.front() != '[';
    std::string key = ToLowerAscii(parts.schemeName) + "://" +
                      ToLowerAscii(ipv6 ? "[" + parts.hostName + "]" : parts.hostName);
    if (parts.port != DefaultPort(parts.scheme))
        key += ":" + std::to_string(parts.port);
    std::string target = parts.urlPath + parts.extraInfo;
    if (target.empty() || target.front() != '/')
        target.insert(0, "/");
    return key + HttpRequest::EscapeTarget(target);
}

std::string UrlCache::PathFor(const std::string& url) const {
    std::string key = CacheKey(url);
    // A partial entry takes its URL's file: the key in the file tells the two apart.
    if (key.compare(0, kPartialPrefix.size(), kPartialPrefix) == 0)
        key.erase(0, kPartialPrefix.size());
    return directory_ + "/" + Hex(Fnv1a64(key)) + kEntrySuffix;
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
    if (!ReadBlock(data, pos, "url", entry.url) || !ReadField(data, pos, "stored", stored) ||
        !ReadBlock(data, pos, "headers", entry.headers) || data.substr(pos, 5) != "body\n")
        return false;
    entry.stored = static_cast<std::time_t>(stored);
    bodyOffset = pos + 5;
    return true;
}

bool UrlCache::ReadEntry(CacheFile& file, bool withBody, UrlCacheEntry& entry) const {
    const size_t size = static_cast<size_t>(file.Size());
    std::string data;
    size_t want = withBody ? size : std::min(size, kHeadReadStart);
    size_t bodyOffset = 0;
    for (;;) {
        if (!file.ReadTo(data, want))
            return false;
        if (DecodeHead(data, entry, bodyOffset))
            break;
        // A head longer than what was read (a very long URL or many headers) is read on.
        if (data.size() < want || want >= size)
            return false;
        want = std::min(size, want * 4);
    }
    entry.lastUsed = static_cast<std::time_t>(file.UsedSeconds());
    entry.bodySize = file.Size() - bodyOffset;
    if (withBody) {
        data.erase(0, bodyOffset);
        entry.body = std::move(data);
    }
    return true;
}

bool UrlCache::ReadUsed(const std::string& path, UrlCacheEntry& entry) const {
    CacheStoreQueue::WaitFor(path);
    CacheFile file;
    if (!file.OpenEntry(path) || !ReadEntry(file, true, entry))
        return false;
    file.MarkUsed();
    entry.lastUsed = Now();
    return true;
}

bool UrlCache::Lookup(const std::string& url, UrlCacheEntry& entry) const {
    UrlCacheEntry found;
    if (!ReadUsed(PathFor(url), found) || found.url != CacheKey(url))
        return Fail(ERROR_FILE_NOT_FOUND);
    entry = std::move(found);
    return true;
}

bool UrlCache::LookupWholeOrPartial(const std::string& url, UrlCacheEntry& entry,
                                    bool& partial) const {
    UrlCacheEntry found;
    if (!ReadUsed(PathFor(url), found))
        return Fail(ERROR_FILE_NOT_FOUND);
    const std::string key = CacheKey(url);
    partial = found.url == std::string(kPartialPrefix) + key;
    if (found.url != key && !partial)
        return Fail(ERROR_FILE_NOT_FOUND);
    entry = std::move(found);
    return true;
}

bool UrlCache::CreateTemp(CacheFile& file) const {
    if (!usable_)
        return Fail(ERROR_ACCESS_DENIED);
    if (file.CreateTemp(directory_))
        return true;
    // The directory was removed while the program ran: it is made again.
    return mkdir(directory_.c_str(), 0700) == 0 && file.CreateTemp(directory_);
}

bool UrlCache::Store(const std::string& url, const std::string& headers,
                     std::string_view body) const {
    std::string head = EncodeHead(CacheKey(url), headers, Now());
    if (body.size() > MaxEntrySize() || head.size() > MaxEntrySize())
        return Fail(ERROR_INTERNET_UNABLE_TO_CACHE_FILE);
    CacheStoreQueue::WaitFor(PathFor(url));
    CacheFile file;
    if (!CreateTemp(file))
        return false;
    if (!file.Write(head, body)) {
        file.Discard();
        return Fail(ERROR_INTERNET_UNABLE_TO_CACHE_FILE);
    }
    return Commit(file, url);
}

bool UrlCache::Commit(CacheFile& file, const std::string& url) const {
    file.MarkWritten();
    // A named file is closed first, so that a last write that failed keeps it from becoming an
    // entry; an unnamed one would vanish when closed (and lives on a local file system, where
    // the writes that returned are the file's).
    const bool written = file.IsUnnamed() || file.Close();
    if (!written || !Install(file, PathFor(url))) {
        file.Discard();
        return Fail(ERROR_INTERNET_UNABLE_TO_CACHE_FILE);
    }
    file.Placed();
    file.Close();
    return true;
}

bool UrlCache::Install(CacheFile& file, const std::string& path) const {
    CacheIndex index(*index_);
    if (!index.Locked())
        return false;
    CacheIndex::Totals totals = index.Valid() ? index.Read() : CacheScan::Of(directory_).totals;
    index.Begin();
    std::optional<uint64_t> replaced;
    bool placed = PutInPlace(file, path, replaced);
    totals =
        Changed(totals, replaced, placed ? std::optional(file.Size()) : std::nullopt, directory_);
    if (!placed) {
        index.Save(totals);
        return false;
    }
    if (totals.bytes > limit_)
        TrimLocked(index);
    else
        index.Save(totals);
    return true;
}

bool UrlCache::Remove(const std::string& url) const {
    std::string path = PathFor(url);
    CacheStoreQueue::WaitFor(path);
    {
        CacheFile file;
        UrlCacheEntry entry;
        if (!file.OpenEntry(path) || !ReadEntry(file, false, entry) || entry.url != CacheKey(url))
            return Fail(ERROR_FILE_NOT_FOUND);
    }
    CacheIndex index(*index_);
    if (!index.Locked())
        return Fail(ERROR_ACCESS_DENIED);
    CacheIndex::Totals totals = index.Valid() ? index.Read() : CacheScan::Of(directory_).totals;
    index.Begin();
    uint64_t size = 0;
    bool removed = IsRegularFile(path, size) && unlink(path.c_str()) == 0;
    index.Save(removed ? Changed(totals, size, std::nullopt, directory_) : totals);
    return removed || Fail(ERROR_FILE_NOT_FOUND);
}

std::vector<UrlCacheEntry> UrlCache::Enumerate() const {
    CacheStoreQueue::Flush();
    std::vector<UrlCacheEntry> entries;
    DIR* dir = opendir(directory_.c_str());
    if (!dir)
        return entries;
    while (dirent* item = readdir(dir)) {
        std::string name = item->d_name;
        CacheFile file;
        UrlCacheEntry entry;
        if (CacheScan::IsEntryName(name) && file.OpenEntry(directory_ + "/" + name) &&
            ReadEntry(file, false, entry))
            entries.push_back(std::move(entry));
    }
    closedir(dir);
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        return a.lastUsed != b.lastUsed ? a.lastUsed > b.lastUsed : a.url < b.url;
    });
    return entries;
}

uint64_t UrlCache::TotalSize() const {
    CacheStoreQueue::Flush();
    CacheIndex index(*index_);
    if (index.Valid())
        return index.Read().bytes;
    CacheIndex::Totals totals = CacheScan::Of(directory_).totals;
    index.Save(totals);
    return totals.bytes;
}

void UrlCache::Trim() const {
    CacheStoreQueue::Flush();
    CacheIndex index(*index_);
    if (index.Locked())
        TrimLocked(index);
}

void UrlCache::TrimLocked(CacheIndex& index) const {
    index.Begin();
    CacheScan scan = CacheScan::Of(directory_);
    CacheIndex::Totals totals = scan.totals;
    if (totals.bytes > limit_) {
        const uint64_t target = limit_ - limit_ / 10;
        SortByUse(scan.files);
        for (const CacheScan::File& file : scan.files) {
            if (totals.bytes <= target)
                break;
            if (unlink((directory_ + "/" + file.name).c_str()) == 0) {
                totals.bytes -= file.size;
                --totals.entries;
            }
        }
    }
    index.Save(totals);
}

} // namespace platform
