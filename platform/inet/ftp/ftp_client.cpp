#include "platform/inet/ftp/ftp_client.h"

#include "platform/base/error.h"
#include "platform/inet/curl/curl_error.h"
#include "platform/inet/curl/curl_transfer.h"
#include "platform/inet/inet_error.h"
#include "platform/inet/internet_connection.h"
#include "platform/inet/last_response.h"

#include <cctype>
#include <curl/curl.h>
#include <vector>

namespace platform {
namespace {

// A listing larger than this is not a directory anyone can pick files from.
constexpr size_t kMaxListing = 16 * 1024 * 1024;

// Collects what one FTP operation hears: the server's replies and the listing.
struct Collector {
    CurlTransfer* transfer = nullptr;
    std::string* listing = nullptr;
    std::string reply; // the reply being received (several lines for "123-" replies)
    std::string last;  // the last complete reply
    bool tooLong = false;
};

bool IsReplyEnd(std::string_view line) {
    return line.size() >= 4 && std::isdigit(static_cast<unsigned char>(line[0])) &&
           std::isdigit(static_cast<unsigned char>(line[1])) &&
           std::isdigit(static_cast<unsigned char>(line[2])) && line[3] == ' ';
}

size_t OnReply(char* data, size_t size, size_t count, void* user) {
    auto* collector = static_cast<Collector*>(user);
    std::string_view line(data, size * count);
    collector->transfer->Touch();
    std::string_view text = line;
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    collector->reply.append(text);
    collector->reply += "\r\n";
    if (IsReplyEnd(text)) {
        collector->last = std::move(collector->reply);
        collector->reply.clear();
    }
    return line.size();
}

size_t OnListing(char* data, size_t size, size_t count, void* user) {
    auto* collector = static_cast<Collector*>(user);
    collector->transfer->Touch();
    if (!collector->listing || collector->listing->size() + size * count > kMaxListing) {
        collector->tooLong = true;
        return 0;
    }
    collector->listing->append(data, size * count);
    return size * count;
}

std::string Escape(CURL* easy, const std::string& segment) {
    char* escaped = curl_easy_escape(easy, segment.c_str(), static_cast<int>(segment.size()));
    std::string result = escaped ? escaped : "";
    curl_free(escaped);
    return result;
}

} // namespace

std::string FtpClient::ResolveDirectory(const std::string& base, const std::string& directory) {
    std::string path =
        !directory.empty() && directory.front() == '/' ? directory : base + "/" + directory;
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t end = path.find('/', pos);
        if (end == std::string::npos)
            end = path.size();
        std::string part = path.substr(pos, end - pos);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        pos = end + 1;
    }
    std::string result = "/";
    for (const std::string& part : parts)
        result += part + "/";
    return result;
}

std::string FtpClient::DirectoryUrl(const std::string& directory) const {
    // "%2F" first makes the path absolute on the server rather than below the login
    // directory; each segment is escaped, so no name can add a command or a path of its own.
    std::string url = connection_.Origin(false) + "/%2F";
    std::string clean = ResolveDirectory("/", directory);
    size_t pos = 1;
    while (pos < clean.size()) {
        size_t end = clean.find('/', pos);
        url += Escape(nullptr, clean.substr(pos, end - pos)) + "/";
        pos = end + 1;
    }
    return url;
}

void FtpClient::Abort() {
    aborted_ = true;
    std::lock_guard guard(lock_);
    if (running_)
        running_->Abort();
}

bool FtpClient::CheckLogin() {
    return Run("/", false, nullptr);
}

bool FtpClient::CheckDirectory(const std::string& directory) {
    return Run(directory, false, nullptr);
}

bool FtpClient::List(const std::string& directory, std::string& listing) {
    listing.clear();
    return Run(directory, true, &listing);
}

bool FtpClient::Run(const std::string& directory, bool list, std::string* listing) {
    LastResponse::Clear();
    auto transfer = std::make_shared<CurlTransfer>();
    {
        std::lock_guard guard(lock_);
        running_ = transfer;
    }
    if (aborted_) {
        SetLastError(ERROR_INTERNET_OPERATION_CANCELLED);
        return false;
    }
    CURL* easy = transfer->Easy();
    Collector collector;
    collector.transfer = transfer.get();
    collector.listing = listing;
    connection_.Configure(easy);
    std::string url = DirectoryUrl(directory);
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp");
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnReply);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &collector);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnListing);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &collector);
    if (!list)
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    bool driven = transfer->Drive([] { return false; });
    {
        std::lock_guard guard(lock_);
        running_.reset();
    }
    if (!driven)
        return false;
    if (transfer->Result() == CURLE_OK)
        return true;
    DWORD error = collector.tooLong ? ERROR_INTERNET_INCORRECT_FORMAT
                                    : InternetErrorFromCurl(transfer->Result());
    if (!collector.last.empty() && collector.last[0] >= '4')
        LastResponse::Set(error, collector.last);
    SetLastError(error);
    return false;
}

} // namespace platform
