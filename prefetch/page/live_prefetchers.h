#pragma once

#include <array>

class CPrefetcher;
class CPrefetchRoot;

// The views keep addresses of roots and URLs that a prefetcher may delete at any time (a
// root removed, the queue cleared or purged). An address is therefore only compared until
// the object has been found again in a prefetcher that still exists.

/// The program's prefetchers: Internet Explorer, Netscape, then Chromium and Firefox; null
/// where there is none.
std::array<CPrefetcher*, 3> ThePrefetchers();
bool IsLivePrefetcher(const CPrefetcher* prefetcher);
/// The root at this address when one of the prefetchers still holds it; null otherwise.
CPrefetchRoot* FindLiveRoot(const void* root);
