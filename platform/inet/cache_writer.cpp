/*
 * Writes a response into a temporary file that becomes a cache entry only on Commit(). Begin()
 * writes the head, Append() adds the body as it arrives, and any failure in between drops the
 * file. After that file_ is null, so further Append() calls do nothing and Commit() returns false.
 */
#include "platform/inet/cache_writer.h"

#include "platform/base/clock.h"
#include "platform/inet/url_cache.h"

namespace platform {

CacheWriter::~CacheWriter() {
    Abandon();
}

bool CacheWriter::Begin(const UrlCache& cache, const std::string& url, const std::string& headers) {
    Abandon();
    // Only the address is kept, so the cache must outlive the writing.
    cache_ = &cache;
    url_ = url;
    tempPath_ = cache.TempPath(url);
    file_ = std::fopen(tempPath_.c_str(), "wb");
    if (!file_)
        return false;
    std::string head = UrlCache::EncodeHead(UrlCache::CacheKey(url), headers, Now());
    if (std::fwrite(head.data(), 1, head.size(), file_) != head.size()) {
        Abandon();
        return false;
    }
    bodyBytes_ = 0;
    return true;
}

void CacheWriter::Append(const char* data, size_t size) {
    if (!file_)
        return;
    bodyBytes_ += size;
    if (bodyBytes_ > cache_->MaxEntrySize() || std::fwrite(data, 1, size, file_) != size)
        Abandon();
}

bool CacheWriter::Commit() {
    if (!file_)
        return false;
    // fclose() writes out what is still buffered, so its failure can mean a cut-off entry.
    bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!closed) {
        std::remove(tempPath_.c_str());
        return false;
    }
    return cache_->Commit(tempPath_, url_);
}

void CacheWriter::Abandon() {
    if (!file_)
        return;
    std::fclose(file_);
    file_ = nullptr;
    std::remove(tempPath_.c_str());
}

} // namespace platform
