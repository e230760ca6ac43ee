/*
 * Takes one response from Begin() through Append() to Commit() or KeepPartial(), both of which end
 * in Abandon(). Head and body wait in memory until the body outgrows kHeldInMemory; from then on
 * each piece goes straight to the file. Without a successful Begin(), the later calls do nothing.
 */
#include "platform/inet/cache/cache_writer.h"

#include "platform/base/clock.h"
#include "platform/inet/cache/cache_store_queue.h"
#include "platform/inet/cache/url_cache.h"

namespace platform {

CacheWriter::~CacheWriter() {
    Abandon();
}

bool CacheWriter::Begin(std::shared_ptr<const UrlCache> cache, const std::string& url,
                        const std::string& headers) {
    Abandon();
    head_ = UrlCache::EncodeHead(UrlCache::CacheKey(url), headers, Now());
    if (head_.size() > cache->MaxEntrySize() || !cache->Usable())
        return false;
    cache_ = std::move(cache);
    url_ = url;
    headers_ = headers;
    headSize_ = head_.size();
    bodyBytes_ = 0;
    active_ = true;
    return true;
}

void CacheWriter::Append(const char* data, size_t size) {
    if (!active_ || size == 0)
        return;
    bodyBytes_ += size;
    if (bodyBytes_ > cache_->MaxEntrySize()) {
        Abandon();
        return;
    }
    // Once a file exists even small pieces go there, which keeps the bytes in order. After 200
    // KiB, a piece of 100 KiB makes 300 and moves both.
    if (!file_ && bodyBytes_ <= kHeldInMemory) {
        body_.append(data, size);
        return;
    }
    if ((!file_ && !MoveToFile()) || !file_->Write(std::string_view(data, size)))
        Abandon();
}

bool CacheWriter::MoveToFile() {
    file_ = std::make_unique<CacheFile>();
    if (!cache_->CreateTemp(*file_) || !file_->Write(head_, body_))
        return false;
    head_.clear();
    // The swap gives the memory back; clear() may keep it.
    std::string().swap(body_);
    return true;
}

bool CacheWriter::Commit() {
    if (!active_)
        return false;
    const bool stored =
        CacheStoreQueue::Put({cache_, url_, std::move(head_), std::move(body_), std::move(file_)});
    // file_ was moved into the job, so this does not discard it.
    Abandon();
    return stored;
}

bool CacheWriter::KeepPartial() {
    std::string body;
    // Read back first: Abandon() discards the file.
    const bool kept = active_ && bodyBytes_ > 0 && ReadBack(body);
    Abandon();
    return kept && cache_->Store(UrlCache::PartialKey(url_), headers_, body);
}

bool CacheWriter::ReadBack(std::string& body) {
    if (!file_) {
        body = std::move(body_);
        return true;
    }
    // The file holds head, then body: with 300 and 1000 bytes, 1300 must come back and the first
    // 300 are cut off.
    const size_t whole = headSize_ + static_cast<size_t>(bodyBytes_);
    if (!file_->ReadTo(body, whole) || body.size() != whole)
        return false;
    body.erase(0, headSize_);
    return true;
}

void CacheWriter::Abandon() {
    if (file_)
        file_->Discard();
    file_.reset();
    head_.clear();
    body_.clear();
    active_ = false;
}

} // namespace platform
