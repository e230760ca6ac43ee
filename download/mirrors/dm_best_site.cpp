#include "download/mirrors/dm_best_site.h"

#include "app/stop_watch.h"
#include "download/loaders/dm_ftp_loader.h"
#include "download/loaders/dm_http_loader.h"
#include "download/task/dm_file_name.h"
#include "download/task/dm_task.h"
#include "download/task/dm_texts.h"
#include "platform/base/clock.h"
#include "platform/inet/url/url.h"

#include <algorithm>
#include <cstdint>

#include <cstdio>
#include <strings.h>

namespace {

/// The block of each read of the test.
constexpr size_t kTestBlock = 4096;
/// A site's speed is measured over this much time, or this many bytes when they come
/// sooner: one block arrives in one burst from any server and says nothing of its speed,
/// and a throttling server sends its first second's worth at once.
constexpr int64_t kMeasureBytes = 16 * 1024 * 1024;
constexpr uint32_t kMeasureMs = 1000;
/// Where the test opens the file: a server that starts there can resume.
constexpr int64_t kTestOffset = 16;

/// The parts of a URL a loader needs; false with the reason when it cannot be tested.
struct SiteUrl {
    std::string host, path, user, password;
    uint16_t port = 0;
    bool ftp = false;
    bool secure = false;
};

bool ParseSite(const std::string& url, SiteUrl& site, std::string& error) {
    platform::UrlComponents parts;
    if (!platform::CrackUrl(url, parts) || parts.hostName.empty()) {
        error = "Invalid URL";
        return false;
    }
    if (parts.scheme != platform::INTERNET_SCHEME_HTTP &&
        parts.scheme != platform::INTERNET_SCHEME_HTTPS &&
        parts.scheme != platform::INTERNET_SCHEME_FTP) {
        error = "Service specified in URL not currently supported";
        return false;
    }
    site.host = parts.hostName;
    site.port = static_cast<uint16_t>(parts.port);
    site.user = parts.userName;
    site.password = parts.password;
    site.ftp = parts.scheme == platform::INTERNET_SCHEME_FTP;
    site.secure = parts.scheme == platform::INTERNET_SCHEME_HTTPS;
    site.path = parts.urlPath.empty() ? "/" : parts.urlPath;
    if (site.ftp) {
        // The FTP path goes into commands: a line end in it would add commands of its own.
        site.path = DecodeUrlEscapes(site.path);
        if (site.path.find_first_of(std::string("\r\n\0", 3)) != std::string::npos) {
            error = "Invalid URL";
            return false;
        }
        site.path.erase(0, 1);
    } else {
        site.path += parts.extraInfo.substr(0, parts.extraInfo.find('#'));
    }
    return true;
}

} // namespace

void CDmBestSite::Publish(const std::shared_ptr<CDmLoader>& loader) {
    platform::Lock guard(task.lock);
    task.loader = loader;
}

int32_t CDmBestSite::Choose() {
    task.LogInfo(dm_log::kTryBestSite);
    CDmTaskUrlArray urls;
    std::string lastFailed;
    {
        platform::Lock guard(task.lock);
        urls.CopyFrom(task.alternativeUrls);
        lastFailed = task.lastFailedUrl;
        task.lastFailedUrl.clear();
    }
    if (urls.empty()) {
        task.LogInfo(dm_log::kOneUrlOnly);
        return dm::kGoalReached;
    }
    for (size_t i = 0; i < urls.size(); ++i) {
        CDmTaskUrl& entry = urls[i];
        task.LogInfo(dm_log::kTestingUrl, entry.URL);
        // The site whose transfer just broke off is passed over this once.
        if (!lastFailed.empty() && strcasecmp(lastFailed.c_str(), entry.URL.c_str()) == 0) {
            CDmTaskUrlArray::SetFailed(entry);
            task.LogInfo(dm_log::kErrorOccured, "The last transfer from this site failed");
            continue;
        }
        if (!Test(entry))
            return dm::kStoppedRun;
    }
    const CDmTaskUrl& best = urls[static_cast<size_t>(urls.BestIndex())];
    task.LogInfo(dm_log::kBestSiteIs, best.URL);
    const bool moved = strcasecmp(best.URL.c_str(), task.GetUrl().c_str()) != 0;
    {
        platform::Lock guard(task.lock);
        // The list may have been edited meanwhile: results go to the URLs still listed.
        for (const CDmTaskUrl& tested : urls) {
            if (CDmTaskUrl* kept = task.alternativeUrls.Find(tested.URL))
                *kept = tested;
        }
        // Another server's copy carries its own modification time; the size still tells
        // whether the partial data belongs to the same file.
        if (moved)
            task.remoteFileTime = 0;
    }
    task.ParseUrl(best.URL);
    return dm::kGoalReached;
}

bool CDmBestSite::Test(CDmTaskUrl& entry) {
    std::shared_ptr<CDmLoader> loader;
    std::string error;
    const bool measured = Measure(entry, loader, error);
    if (loader) {
        loader->Close();
        Publish(nullptr);
    }
    if (task.IsStopRequested())
        return false;
    if (measured) {
        char line[256];
        std::snprintf(line, sizeof line, dm_log::kSiteResult, entry.ResumeSupported ? "yes" : "no",
                      static_cast<int>(entry.Speed), static_cast<int>(entry.ConnectSeconds),
                      CDmTaskUrlArray::Mark(entry));
        task.LogNote(line);
        return true;
    }
    CDmTaskUrlArray::SetFailed(entry);
    {
        platform::Lock guard(task.lock);
        task.lastErrorText = error;
    }
    task.LogInfo(dm_log::kErrorOccured, error);
    return true;
}

bool CDmBestSite::Measure(CDmTaskUrl& entry, std::shared_ptr<CDmLoader>& loader,
                          std::string& error) {
    SiteUrl site;
    if (!ParseSite(entry.URL, site, error))
        return false;
    // A URL's own login counts; the task's login goes only to the task's own server.
    bool anonymous = site.user.empty();
    {
        platform::Lock guard(task.lock);
        if (site.user.empty() && strcasecmp(site.host.c_str(), task.serverName.c_str()) == 0 &&
            site.port == task.serverPort) {
            site.user = task.user;
            site.password = task.password;
            anonymous = task.anonymous;
        }
    }
    CStopWatch watch;
    watch.Reset();
    if (site.ftp)
        loader = std::make_shared<CDmFtpLoader>();
    else
        loader = std::make_shared<CDmHttpLoader>(site.secure);
    loader->SetTask(&task);
    Publish(loader);
    if (task.IsStopRequested())
        return false;
    if (!loader->OpenSession() ||
        !loader->OpenConnection(site.host, site.port, site.user, site.password, anonymous)) {
        error = loader->GetErrorText();
        return false;
    }
    // A stop that closed the loader before it had opened anything is seen here, before the
    // request that would block.
    if (task.IsStopRequested())
        return false;
    watch.Update();
    const uint32_t seconds = watch.GetSeconds();
    bool resume = false;
    loader->SetRangeEnd(kTestOffset + kMeasureBytes);
    const uint32_t start = platform::TickCount();
    if (!loader->OpenAt(site.path, kTestOffset, resume)) {
        error = loader->GetErrorText();
        return false;
    }
    char block[kTestBlock];
    long count = loader->Read(block, sizeof block);
    if (count <= 0) {
        error = count < 0 ? loader->GetErrorText() : "The server sent no data";
        return false;
    }
    int64_t received = count;
    while (received < kMeasureBytes && platform::TickCount() - start < kMeasureMs &&
           !task.IsStopRequested()) {
        count = loader->Read(block, sizeof block);
        if (count <= 0)
            break; // a short file: what came is the measure
        received += count;
    }
    const uint32_t elapsed = platform::TickCount() - start;
    // What arrived within one millisecond came at least that fast.
    const int64_t speed = received * 1000 / (elapsed == 0 ? 1 : elapsed);
    CDmTaskUrlArray::SetResult(entry, resume,
                               static_cast<uint32_t>(std::min<int64_t>(speed, UINT32_MAX)),
                               seconds);
    return true;
}
