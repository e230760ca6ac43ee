#include "platform/inet/cache/cache_writer.h"

#include "platform/base/clock.h"
#include "platform/inet/cache/url_cache.h"

namespace platform {

CacheWriter::~CacheWriter() {
    Abandon();
}

bool CacheWriter::Begin(std::shared_ptr<const UrlCache> cache, const std::string& url,
                        const std::string& headers) {
    Abandon();
    head_ = UrlCache::EncodeHead(UrlCache::CacheKey(url), headers, Now());
    if (head_.size() > cache->MaxEntrySize() || !cache->CreateTemp(file_))
        return false;
    cache_ = std::move(cache);
    url_ = url;
    headers_ = headers;
    headSize_ = head_.size();
    bodyBytes_ = 0;
    return true;
}

void CacheWriter::Append(const char* data, size_t size) {
    if (!file_.IsOpen() || size == 0)
        return;
    bodyBytes_ += size;
    // The head goes out with the first piece of the body: one write for a small page.
    if (bodyBytes_ > cache_->MaxEntrySize() || !file_.Write(head_, std::string_view(data, size)))
        Abandon();
    head_.clear();
}

bool CacheWriter::Commit() {
    if (!file_.IsOpen() || !file_.Write(head_)) {
        Abandon();
        return false;
    }
    head_.clear();
    return cache_->Commit(file_, url_);
}

bool CacheWriter::KeepPartial() {
    // The head goes out with the first piece of the body: a file whose head is still
    // waiting holds no body.
    if (!file_.IsOpen() || bodyBytes_ == 0 || !head_.empty()) {
        Abandon();
        return false;
    }
    std::string data;
    const size_t whole = headSize_ + static_cast<size_t>(bodyBytes_);
    const bool read = file_.ReadTo(data, whole) && data.size() == whole;
    Abandon();
    return read && cache_->Store(UrlCache::PartialKey(url_), headers_,
                                 std::string_view(data).substr(headSize_));
}

void CacheWriter::Abandon() {
    file_.Discard();
    head_.clear();
}

} // namespace platform
