/*
 * Fetches an FTP listing or a web page and collects the links in it, on a worker thread through
 * Start or on the caller's thread through Fetch. Both end in RunFetch, which runs State::Run and
 * then cleans up. Run checks the URL, opens the session and the connection, and goes on to ListFtp
 * or to FetchPage, which stores the page in a temporary file and parses it from there. Loader and
 * worker share one State; Stop sets its flag and closes the session under its lock. Progress,
 * status texts and the outcome reach the window as posted messages.
 */
#include "download/wizard/dm_wiz_loader.h"

#include "app/errors/wininet_error_text.h"
#include "download/task/dm_file_name.h"
#include "platform/base/error.h"
#include "platform/inet/internet.h"
#include "platform/inet/url/url.h"
#include "platform/kernel/file.h"
#include "platform/kernel/thread.h"
#include "platform/window/window.h"
#include "prefetch/html/html_tag_parser.h"

#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace {

constexpr const char* kAgentHeader = "USER-AGENT: Tarnwick/3.0\n";

/// A name of an FTP listing as a URL path segment: bytes outside the unreserved set and
/// the usual sub-delimiters are escaped.
std::string EscapeSegment(const std::string& name) {
    // The name "a b#1" becomes "a%20b%231". Escaping '#', '?', '%' and '/' keeps them part of the
    // name when the URL is put together and parsed again.
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : name) {
        if (std::isalnum(c) || std::string_view("-._~!$&'()*+,=:@").find(static_cast<char>(c)) !=
                                   std::string_view::npos) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

/// True when the URL's path ends in a name with an extension.
bool PathHasExtension(const std::string& path) {
    // The query, fragment and parameters are cut off first, so a dot in "?v=1.2" does not count. A
    // dot in a directory, as in "/v1.2/list", does not count either, as it stands before the last
    // slash.
    const std::string cut = path.substr(0, path.find_first_of("?#;"));
    const size_t slash = cut.rfind('/');
    const size_t dot = cut.rfind('.');
    return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

// Turns each run of blanks and control characters into one space and drops those at both ends: "
// My \n file " becomes "My file". A space is only remembered here and written once another
// character follows. The text ends soon after 256 bytes, so a long anchor cannot make a huge
// title.
std::string CompactTitle(const std::string& text) {
    std::string out;
    bool space = false;
    for (unsigned char c : text) {
        if (c <= ' ') {
            space = !out.empty();
            continue;
        }
        if (space)
            out += ' ';
        space = false;
        out += static_cast<char>(c);
        if (out.size() >= 256)
            break;
    }
    return out;
}

} // namespace

// Everything a run needs, held by shared_ptr from both the loader and the thread's function, so it
// lives until the last of them lets go.
struct CDmWizLoader::State {
    platform::HWND window = 0;
    platform::UINT message = 0;
    std::string url, user, password;
    std::atomic<bool> stop{false};
    std::mutex lock; // guards the session handle and the outcome
    platform::HINTERNET session = nullptr;
    // The worker's own handles, opened through the session (closing it closes them).
    platform::HINTERNET connection = nullptr;
    platform::HINTERNET request = nullptr;
    CDmWizItems items;
    std::string error;
    std::string tempPath;
    bool isFtp = false;

    void Post(platform::WPARAM what, platform::LPARAM value = 0) const {
        if (window != 0)
            platform::PostMessage(window, message, what, value);
    }
    void Status(const std::string& text) const {
        // The message is handled after this call has returned, so the text travels as a heap copy.
        // Once posted, it belongs to the receiver, which has to delete it; when posting fails or
        // there is no window, it is deleted here.
        auto* copy = new std::string(text);
        if (window == 0 || !platform::PostMessage(window, message, wiz_notify::kStatus,
                                                  reinterpret_cast<platform::LPARAM>(copy)))
            delete copy;
    }
    // Returns false so that a failing step can store its reason and leave in one statement.
    bool Fail(const std::string& text) {
        std::lock_guard guard(lock);
        error = text;
        return false;
    }
    bool FailFromInternet() {
        platform::DWORD code = 0;
        std::string text;
        WinInetErrorText(code, text);
        // The error text may end in line breaks, which would spoil a one-line message.
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        return Fail(text.empty() ? "Unknown error" : text);
    }
    void Keep(platform::HINTERNET& field, platform::HINTERNET handle) {
        std::lock_guard guard(lock);
        field = handle;
    }
    void CloseAll() {
        std::lock_guard guard(lock);
        // The session closes everything opened through it.
        if (session != nullptr)
            platform::InternetCloseHandle(session);
        // Stop and RunFetch both come here, possibly from two threads. Setting the handle to null
        // under the lock makes sure that it is closed once.
        session = nullptr;
    }

    bool Run();
    bool Open(const platform::UrlComponents& parts);
    bool ListFtp(const platform::UrlComponents& parts);
    bool FetchPage(const platform::UrlComponents& parts);
    bool ReadBody(int fd);
};

bool CDmWizLoader::State::Run() {
    platform::UrlComponents parts;
    if (!platform::CrackUrl(url, parts) || (parts.scheme != platform::INTERNET_SCHEME_FTP &&
                                            parts.scheme != platform::INTERNET_SCHEME_HTTP &&
                                            parts.scheme != platform::INTERNET_SCHEME_HTTPS))
        return Fail("Invalid URL");
    // Has to be set before Open, which chooses the FTP or the HTTP service by it.
    isFtp = parts.scheme == platform::INTERNET_SCHEME_FTP;
    if (!Open(parts))
        return false;
    return isFtp ? ListFtp(parts) : FetchPage(parts);
}

bool CDmWizLoader::State::Open(const platform::UrlComponents& parts) {
    platform::HINTERNET opened = platform::InternetOpen("");
    if (opened == nullptr)
        return Fail("Could not create Internet session");
    Keep(session, opened);
    Status("Session has been opened.\r\nConnecting...");
    // Stop sets the flag first and then closes the stored session. If it ran before Keep, it found
    // no session to close, but then the flag is already set and is seen here. If it runs after
    // Keep, it closes this session.
    if (stop)
        return Fail("Stopped");
    const platform::DWORD service =
        isFtp ? platform::INTERNET_SERVICE_FTP : platform::INTERNET_SERVICE_HTTP;
    platform::HINTERNET connected =
        platform::InternetConnect(opened, parts.hostName, parts.port, user, password, service);
    if (connected == nullptr)
        return FailFromInternet();
    connection = connected;
    Status("Connected.\r\nWaiting for server response...");
    return true;
}

bool CDmWizLoader::State::ListFtp(const platform::UrlComponents& parts) {
    // The URL holds the path in escaped form, while the FTP server is asked for the directory by
    // its real name.
    const std::string directory = DecodeUrlEscapes(parts.urlPath.empty() ? "/" : parts.urlPath);
    if (!platform::FtpSetCurrentDirectory(connection, directory))
        return FailFromInternet();
    std::string base = url;
    if (base.back() != '/')
        base += '/';
    platform::FindData data;
    platform::HINTERNET find = platform::FtpFindFirstFile(connection, "", data);
    // An empty directory reports ERROR_NO_MORE_ITEMS, which is a success with no items.
    if (find == nullptr)
        return platform::GetLastError() == platform::ERROR_NO_MORE_ITEMS || FailFromInternet();
    do {
        if (stop)
            break;
        // In a do-while loop, continue goes to the condition, so the next file is still fetched.
        // After kMaxItems the rest of the listing is read but not kept.
        if (data.IsDirectory() || items.size() >= kMaxItems)
            continue;
        CDmWizItem item;
        if (platform::CombineUrl(base, EscapeSegment(data.fileName), item.URL))
            items.Add(std::move(item));
    } while (platform::InternetFindNextFile(find, data));
    platform::InternetCloseHandle(find);
    // Closing the session can also end the loop, as if the listing were complete; the flag tells
    // the two cases apart.
    return !stop || Fail("Stopped");
}

bool CDmWizLoader::State::FetchPage(const platform::UrlComponents& parts) {
    std::string base = url;
    if (!PathHasExtension(parts.urlPath) && base.back() != '/')
        base += '/';
    platform::DWORD flags = platform::INTERNET_FLAG_KEEP_CONNECTION | platform::INTERNET_FLAG_NO_UI;
    if (parts.scheme == platform::INTERNET_SCHEME_HTTPS)
        flags |= platform::INTERNET_FLAG_SECURE;
    // The fragment stays out of the request, as it has meaning only to the client: "?a=1#top" is
    // sent as "?a=1". With no '#', find returns npos and substr keeps everything.
    platform::HINTERNET opened = platform::HttpOpenRequest(
        connection, "GET", parts.urlPath + parts.extraInfo.substr(0, parts.extraInfo.find('#')),
        "HTTP/1.0", "", {"Accept: */* \r"}, flags);
    if (opened == nullptr)
        return FailFromInternet();
    request = opened;
    platform::HttpAddRequestHeaders(opened, kAgentHeader, platform::HTTP_ADDREQ_FLAG_ADD);
    if (!platform::HttpSendRequest(opened))
        return FailFromInternet();
    std::string headers;
    if (platform::HttpQueryInfo(opened, platform::HTTP_QUERY_RAW_HEADERS_CRLF, headers))
        Status(headers.substr(0, 4096));
    uint64_t status = 0;
    // Integer division keeps the class of the code: 204 gives 2 and passes, 404 gives 4 and fails.
    if (platform::HttpQueryInfoNumber(opened, platform::HTTP_QUERY_STATUS_CODE, status) &&
        status / 100 != 2)
        return Fail("File not found");
    uint64_t length = 0;
    // An announced size over the limit ends the run before any of the body is read. The header may
    // be missing, so ReadBody counts for itself, and the window then gets no kTotal message.
    if (platform::HttpQueryInfoNumber(opened, platform::HTTP_QUERY_CONTENT_LENGTH, length)) {
        if (length > static_cast<uint64_t>(kMaxPageBytes))
            return Fail("The page is larger than 64 MB; links are collected from smaller pages");
        Post(wiz_notify::kTotal, static_cast<platform::LPARAM>(length));
    }
    // Stored in the state rather than in a local, so that RunFetch can remove the file however the
    // run ends, an exception included.
    tempPath = platform::CreateTempFile("tw30");
    if (tempPath.empty())
        return Fail("Could not create a temporary file: " +
                    platform::ErrorText(platform::GetLastError()));
    // O_CREAT is left out because the file exists already; with O_NOFOLLOW the open fails if the
    // name is a symbolic link.
    const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
    const bool read = fd >= 0 ? ReadBody(fd) : Fail("Could not open the temporary file");
    // The close stands before the test of read, so the descriptor is closed after a failed read
    // too. Its own failure is reported only when the body was read well; otherwise the earlier
    // reason stays.
    if (fd >= 0 && ::close(fd) != 0 && read)
        return Fail("Could not write the temporary file");
    if (!read)
        return false;
    Status("Collecting links...");
    std::string parseError;
    if (!CollectPageLinks(tempPath, base, items, kMaxItems, stop, parseError))
        return Fail(parseError);
    if (items.size() >= kMaxItems)
        Status("Only the first " + std::to_string(kMaxItems) + " links are listed.");
    return true;
}

// Copies the body to the file block by block and posts the running total after each block. A count
// of 0 marks the end of the body. The stop flag is looked at once per block.
bool CDmWizLoader::State::ReadBody(int fd) {
    char buffer[kReadBlock];
    int64_t received = 0;
    for (;;) {
        if (stop)
            return Fail("Stopped");
        platform::DWORD count = 0;
        if (!platform::InternetReadFile(request, buffer, sizeof buffer, count))
            return FailFromInternet();
        if (count == 0)
            return true;
        received += count;
        // Checked before the block is written, so the file does not grow past kMaxPageBytes.
        if (received > kMaxPageBytes)
            return Fail("The page is larger than 64 MB; links are collected from smaller pages");
        // write may take fewer bytes than it was given, so the rest is offered again from where it
        // left off.
        for (platform::DWORD done = 0; done < count;) {
            const ssize_t written = ::write(fd, buffer + done, count - done);
            if (written <= 0)
                return Fail("Could not write the temporary file: " +
                            platform::ErrorText(platform::ErrorFromErrno(errno)));
            done += static_cast<platform::DWORD>(written);
        }
        Post(wiz_notify::kProgress, static_cast<platform::LPARAM>(received));
    }
}

namespace {

// The common part of CollectPageLinks and CollectTextLinks. It returns false only when stopped;
// links that are empty or cannot be combined with the base are passed over.
bool CollectLinks(CHtmlTagParser& parser, const std::string& baseUrl, CDmWizItems& items,
                  size_t maxItems, const std::atomic<bool>& stop, std::string& error) {
    size_t tags = 0;
    while (const CHtmlTag* tag = parser.NextTag()) {
        // The flag is looked at on every 1024th tag, which keeps the check cheap on large pages.
        // The count goes up first, so it includes tags that are skipped below.
        if ((++tags & 1023) == 0 && stop) {
            error = "Stopped";
            return false;
        }
        if (tag->IsClosing() || items.size() >= maxItems)
            continue;
        CDmWizItem item;
        std::string link;
        if (tag->GetIndex() == CHtmlTag::TAG_A) {
            link = tag->GetAttribute("HREF");
            item.Title = CompactTitle(tag->GetText());
        } else if (tag->GetIndex() == CHtmlTag::TAG_IMG) {
            link = tag->GetAttribute("SRC");
            item.Title = CompactTitle(tag->GetAttribute("ALT"));
            item.IsImage = true;
        } else {
            continue;
        }
        if (link.empty() || !platform::CombineUrl(baseUrl, link, item.URL))
            continue;
        // Without a '#', find returns npos, and erase would throw for a position past the end; min
        // turns that into the length, where nothing is erased. Dropping fragments makes "p.html#a"
        // and "p.html#b" one item.
        item.URL.erase(std::min(item.URL.find('#'), item.URL.size()));
        items.Add(std::move(item));
    }
    return true;
}

} // namespace

bool CollectPageLinks(const std::string& htmlPath, const std::string& baseUrl, CDmWizItems& items,
                      size_t maxItems, const std::atomic<bool>& stop, std::string& error) {
    CHtmlTagParser parser;
    if (!parser.Open(htmlPath)) {
        error = "File not found: " + parser.GetError();
        return false;
    }
    return CollectLinks(parser, baseUrl, items, maxItems, stop, error);
}

// Works on text in memory. The local stop flag is never set, and that is the one case in which
// CollectLinks fails, so the result is true.
bool CollectTextLinks(std::string text, const std::string& baseUrl, CDmWizItems& items,
                      size_t maxItems) {
    CHtmlTagParser parser;
    parser.OpenText(std::move(text));
    const std::atomic<bool> stop{false};
    std::string error;
    return CollectLinks(parser, baseUrl, items, maxItems, stop, error);
}

CDmWizLoader::CDmWizLoader() : state_(std::make_shared<State>()) {}

CDmWizLoader::~CDmWizLoader() {
    Stop();
}

// A loader serves one run: nothing here resets the stop flag, the items or the error of an earlier
// one. The state is filled in before the thread is created, so the worker finds it complete.
bool CDmWizLoader::Start(platform::HWND window, platform::UINT message, const std::string& url,
                         const std::string& user, const std::string& password) {
    state_->window = window;
    state_->message = message;
    state_->url = url;
    state_->user = user;
    state_->password = password;
    thread_ = std::make_shared<platform::Thread>();
    // The thread's function captures this pointer and not the loader, so it does not depend on the
    // loader still being there.
    std::shared_ptr<State> state = state_;
    return thread_->Create([state] {
        const bool done = RunFetch(*state);
        // Posted after RunFetch has returned, so the temporary file is removed and the session
        // closed before the window learns the outcome.
        state->Post(done ? wiz_notify::kDone : wiz_notify::kFailed);
        return static_cast<platform::DWORD>(done ? 0 : 1);
    });
}

// Exceptions become an ordinary failure with a text, so the clean-up below still runs and Start's
// thread still posts its final message.
bool CDmWizLoader::RunFetch(State& state) {
    bool done = false;
    try {
        done = state.Run();
    } catch (const std::exception& failure) {
        done = state.Fail(failure.what());
    } catch (...) {
        done = state.Fail("System Exception");
    }
    if (!state.tempPath.empty())
        ::unlink(state.tempPath.c_str());
    state.CloseAll();
    return done;
}

// Runs the whole fetch before it returns. No window is set here, so on a loader that was not
// started the run posts no messages.
bool CDmWizLoader::Fetch(const std::string& url, const std::string& user,
                         const std::string& password) {
    state_->url = url;
    state_->user = user;
    state_->password = password;
    return RunFetch(*state_);
}

void CDmWizLoader::Stop() {
    // The flag has to be set before the session is closed: State::Open depends on that order, and
    // ListFtp needs the flag to tell a stop from the end of the listing.
    state_->stop = true;
    state_->CloseAll();
    if (thread_ && thread_->IsRunning() && !thread_->Wait(500))
        thread_->ForceEnd();
    // With the thread dropped and the session already null, a second call, such as the one from
    // the destructor, has nothing left to do.
    thread_.reset();
}

// Moves the items out, so they can be taken once. To be called after the run has ended, since the
// run adds items without holding this lock.
CDmWizItems CDmWizLoader::TakeItems() {
    std::lock_guard guard(state_->lock);
    return std::move(state_->items);
}

std::string CDmWizLoader::GetError() const {
    std::lock_guard guard(state_->lock);
    return state_->error;
}

bool CDmWizLoader::IsFtp() const {
    return state_->isFtp;
}
