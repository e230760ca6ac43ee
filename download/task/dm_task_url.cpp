/*
 * Keeps the mirrors of a download and picks the best of them from measured results. A test ends in
 * SetResult or SetFailed, Mark turns the outcome into a number, and BestIndex compares those
 * numbers. Lookups are linear and go through IndexOf, so adding, finding and removing share one
 * idea of equal URLs. IsAcceptableMirrorUrl stands apart: Add does not call it, so callers have to
 * check a URL themselves.
 */
#include "download/task/dm_task_url.h"

#include "platform/inet/url/url.h"

#include <algorithm>
#include <strings.h>

namespace {

bool SameUrl(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

} // namespace

CDmTaskUrl* CDmTaskUrlArray::Add(const std::string& url) {
    if (url.empty() || Find(url) != nullptr)
        return nullptr;
    items.push_back(CDmTaskUrl{url});
    // The pointer leads into the vector, so a later Add, Remove or SetUrls can invalidate it.
    return &items.back();
}

void CDmTaskUrlArray::Remove(size_t index) {
    if (index < items.size())
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(index));
}

void CDmTaskUrlArray::RemoveUrl(const std::string& url) {
    const int index = IndexOf(url);
    if (index >= 0)
        Remove(static_cast<size_t>(index));
}

CDmTaskUrl* CDmTaskUrlArray::Find(const std::string& url) {
    const int index = IndexOf(url);
    return index < 0 ? nullptr : &items[static_cast<size_t>(index)];
}

int CDmTaskUrlArray::IndexOf(const std::string& url) const {
    for (size_t i = 0; i < items.size(); ++i) {
        if (SameUrl(items[i].URL, url))
            return static_cast<int>(i);
    }
    return -1;
}

// For example, 2500 bytes a second earn 0.5, resume support 1 and a connection time of 2 seconds
// 0.25, in all 1.75.
double CDmTaskUrlArray::Mark(const CDmTaskUrl& entry) {
    if (entry.Failed)
        return 0;
    double mark = std::min(entry.Speed * 0.0002, 1.0);
    if (entry.ResumeSupported)
        mark += 1;
    // A time of 0 seconds gets the full half point without a division by zero; 1 second earns the
    // same.
    mark += entry.ConnectSeconds == 0 ? 0.5 : std::min(0.5 / entry.ConnectSeconds, 0.5);
    return mark;
}

void CDmTaskUrlArray::SetResult(CDmTaskUrl& entry, bool resume, uint32_t speed,
                                uint32_t seconds) {
    entry.Failed = false;
    entry.ResumeSupported = resume;
    entry.Speed = speed;
    entry.ConnectSeconds = seconds;
}

void CDmTaskUrlArray::SetFailed(CDmTaskUrl& entry) {
    entry.Failed = true;
    entry.ResumeSupported = false;
    entry.Speed = 0;
    entry.ConnectSeconds = 0;
}

int CDmTaskUrlArray::BestIndex() const {
    if (items.empty())
        return -1;
    int best = 0;
    double bestMark = 0;
    // The speed point is full from 5000 bytes a second on, so sites of today all earn it;
    // among equal marks the measured speed decides.
    constexpr double kSame = 1e-9;
    for (size_t i = 0; i < items.size(); ++i) {
        const double mark = Mark(items[i]);
        // Two mirrors at 8000 and 20000 bytes a second, both with resume and 1 second to connect,
        // are each marked 2.5; this test lets the second win. The tolerance absorbs rounding in
        // the sums.
        const bool faster = !items[i].Failed && mark > bestMark - kSame &&
                            items[i].Speed > items[static_cast<size_t>(best)].Speed;
        if (mark > bestMark + kSame || faster) {
            best = static_cast<int>(i);
            bestMark = mark;
        }
    }
    return best;
}

std::vector<std::string> CDmTaskUrlArray::Urls() const {
    std::vector<std::string> urls;
    for (const CDmTaskUrl& entry : items)
        urls.push_back(entry.URL);
    return urls;
}

void CDmTaskUrlArray::SetUrls(const std::vector<std::string>& urls) {
    // Test results go with the old entries, even for URLs that are in the new list too.
    items.clear();
    for (const std::string& url : urls)
        Add(url);
}

bool IsAcceptableMirrorUrl(const std::string& url, std::string* why) {
    platform::UrlComponents parts;
    if (url.empty() || !platform::CrackUrl(url, parts) || parts.hostName.empty()) {
        if (why != nullptr)
            *why = "Bad URL";
        return false;
    }
    if (parts.scheme != platform::INTERNET_SCHEME_HTTP &&
        parts.scheme != platform::INTERNET_SCHEME_HTTPS &&
        parts.scheme != platform::INTERNET_SCHEME_FTP) {
        if (why != nullptr)
            *why = "Bad URL";
        return false;
    }
    // A line end in a URL would end up inside a request or an FTP command.
    if (url.find_first_of(std::string("\r\n\0 \t", 5)) != std::string::npos) {
        if (why != nullptr)
            *why = "Bad URL";
        return false;
    }
    return true;
}
