#pragma once

#include <cstdio>

class CPrefetcherIe;

/// What the demo prints at the end: the queue (roots, then every URL with its state), the
/// pages the prefetcher loaded, the Internet cache, and the hits with the time they saved.
class CDemoReport {
  public:
    explicit CDemoReport(const CPrefetcherIe& prefetcher) : prefetcher(prefetcher) {}

    void Print(std::FILE* out) const;

  private:
    void PrintQueue(std::FILE* out) const;
    void PrintLoadedPages(std::FILE* out) const;
    void PrintCache(std::FILE* out) const;
    void PrintStatistics(std::FILE* out) const;

    const CPrefetcherIe& prefetcher;
};
