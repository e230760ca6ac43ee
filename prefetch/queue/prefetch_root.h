#pragma once

#include <cstdint>
#include <string>

class CPrefetcher;
class CPrefetchUrl;
class CPrefetchUrlCache;

/// A page from which prefetching starts: its links are followed `depth` page levels down.
class CPrefetchRoot {
  public:
    CPrefetchRoot(CPrefetcher* owner, CPrefetchUrl* page, int depth, bool sameServerOnly);
    virtual ~CPrefetchRoot() = default;
    CPrefetchRoot(const CPrefetchRoot&) = delete;
    CPrefetchRoot& operator=(const CPrefetchRoot&) = delete;

    /// Adds the root's next candidates to the batch; false when the batch became full.
    bool Expand(CPrefetchUrlCache& batch);
    /// The host name of the root page; empty when the URL does not parse.
    void GetServerName(std::string& name) const;
    void MarkAccelerateNow() { accelerateNow = 1; }
    /// Drops one reference; returns how many remain (the holder deletes the root at 0).
    int Release() { return --refCount; }

    CPrefetcher* owner;
    int32_t refCount = 1;
    CPrefetchUrl* page; ///< owned by the URL map
    std::string serverPrefix;
    uint8_t sameServerOnly;
    int32_t depth;
    uint8_t visited = 0;
    uint8_t complete = 0;
    uint8_t accelerateNow = 0;
    uint8_t imagesSeen = 0;
    uint32_t collectPass = 0; ///< number of the running expansion, for CPrefetchUrl::Collect
    /// The running expansion takes demoted URLs too (its second pass); the first pass skips
    /// them and sets skippedDemoted.
    uint8_t takeDemoted = 0;
    uint8_t skippedDemoted = 0;

  private:
    /// Collects below the root page in one pass with a number of its own.
    bool CollectPass(CPrefetchUrlCache& batch, bool demoted);
};
