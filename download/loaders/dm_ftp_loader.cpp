#include "download/loaders/dm_ftp_loader.h"

#include "platform/base/text.h"

#include "app/options.h"
#include "download/loaders/ftp_passive_reply.h"
#include "download/loaders/ftp_stat_parser.h"
#include "platform/base/clock.h"
#include "platform/kernel/thread.h"
#include "platform/net/socket.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

/// Error codes of this loader.
constexpr int32_t kAccessDenied = 5;
constexpr int32_t kStepFailed = 6;
constexpr int32_t kConnectFailed = 8;
constexpr int32_t kRetrieveRefused = 10;
/// Connections to the listening port that are not the server's are turned away; after
/// this many the transfer is given up.
constexpr int kMaxStrayConnections = 8;

/// The receive buffer of a short range's transfer, 0 for any other. FTP cannot tell the
/// server where a range ends, so everything the window lets it send ahead crosses the line
/// for nothing when the range is in; the system's own buffer grows to megabytes. A quarter
/// of the range (16 KiB to 256 KiB) keeps that small at the cost of a few more round trips.
int ReceiveBufferFor(int64_t wanted) {
    constexpr int64_t kShortRange = 1 << 20;
    constexpr int64_t kLeast = 16 * 1024;
    if (wanted <= 0 || wanted > kShortRange)
        return 0;
    return static_cast<int>(std::max(wanted / 4, kLeast));
}

std::string Upper(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

int CurrentYear() {
    const std::time_t now = platform::Now();
    std::tm local{};
    localtime_r(&now, &local);
    return local.tm_year + 1900;
}

std::string DateText(std::time_t time) {
    std::tm local{};
    localtime_r(&time, &local);
    char text[64] = {};
    std::strftime(text, sizeof text, "%x", &local);
    return text;
}

} // namespace

CDmFtpLoader::CDmFtpLoader()
    : CDmFtpLoader(TheOptions().dmPassiveFtp != 0 ? DataMode::Passive : DataMode::Active) {}

CDmFtpLoader::CDmFtpLoader(DataMode mode) : mode(mode) {
    for (CSocketEx* socket : {&control, &data, &listener})
        socket->SetIdleLimit(kIdleLimitMs);
}

CDmFtpLoader::~CDmFtpLoader() {
    data.Close();
    listener.Close();
    control.Close();
}

bool CDmFtpLoader::SendCommand(const std::string& text, bool log) {
    // Lines end in CR LF, as servers require; a bare line feed is not taken by all of them.
    std::string line = text.substr(0, 4094);
    // A line end inside an argument (a user name, a path) would start a command of its own.
    if (line.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        return false;
    if (log)
        LogTraffic(kSent, line);
    line += "\r\n";
    return control.Send(line) == static_cast<long>(line.size());
}

bool CDmFtpLoader::ReceiveByte(char& byte) {
    if (inputUsed == inputFilled) {
        const long count = control.Receive(input, sizeof input);
        if (count <= 0)
            return false;
        inputUsed = 0;
        inputFilled = static_cast<size_t>(count);
    }
    byte = input[inputUsed++];
    return true;
}

bool CDmFtpLoader::ReadReply() {
    reader.Reset();
    replyBroken = false;
    char byte;
    while (!reader.IsDone()) {
        if (!ReceiveByte(byte)) {
            reader.Finish();
            replyBroken = true;
            break;
        }
        reader.Feed(byte);
    }
    replyText = reader.Text();
    if (reader.IsOverlong())
        replyText += "\n(reply too long, cut off)";
    LogTraffic(kReceived, replyText);
    errorCode = 0;
    replyClass = reader.ReplyClass();
    replyCode = reader.ReplyCode();
    return true;
}

bool CDmFtpLoader::OpenConnection(const std::string& server, uint16_t port, const std::string& user,
                                  const std::string& password, bool anonymous) {
    if (!control.Create())
        return SetError(kConnectFailed);
    char text[600];
    std::snprintf(text, sizeof text, "Connecting to '%s' on port %d", server.c_str(), port);
    LogTraffic(kSent, text);
    if (!control.Connect(server, port))
        return SetErrorText(kConnectFailed, control.GetErrorText());
    if (closed)
        return SetErrorText(kConnectFailed, "The operation was cancelled");
    uint16_t peerPort = 0;
    control.GetPeerAddress(serverAddress, peerPort);
    ReadReply();
    if (replyClass == 1) {
        platform::Sleep(50);
        ReadReply();
    }
    if (replyClass != 2)
        return FailStep(kStepFailed);
    // A task set to anonymous access logs in as "anonymous" whatever name and password it
    // still holds from an earlier login: those are not sent to a server meant to see none.
    const bool anonymousLogin = user.empty() || anonymous;
    const bool ownAnonymousPassword =
        anonymousLogin && platform::ToLowerAscii(user) == "anonymous" && !password.empty();
    // A login that cannot be sent gets no reply to wait for.
    if (!SendCommand("USER " + (anonymousLogin ? std::string("anonymous") : user)))
        return SetError(kAccessDenied);
    ReadReply();
    if (replyClass == 3) {
        const std::string secret =
            anonymousLogin && !ownAnonymousPassword ? COptions::kDefaultDmPassword : password;
        if (!SendCommand("PASS " + secret, false))
            return SetError(kAccessDenied);
        ReadReply();
    }
    if (replyClass == 2)
        return true;
    return FailStep(kAccessDenied);
}

bool CDmFtpLoader::FailStep(int32_t code) {
    // A server that went silent or away has not refused anything: the connection's own
    // reason ("Connection timed out") is the one to give.
    if (!replyBroken)
        return SetError(code);
    const std::string why = control.GetErrorText();
    return SetErrorText(kConnectFailed, why.empty() ? "The server closed the connection" : why);
}

CDmFtpLoader::StatResult CDmFtpLoader::StatInfo(const std::string& path) {
    if (!SendCommand("STAT " + path))
        return StatResult::Refused;
    ReadReply();
    if (replyClass != 2)
        return StatResult::Refused;
    int64_t size = 0;
    std::time_t time = 0;
    switch (ftp_stat::Parse(replyText, CurrentYear(), size, time)) {
    case ftp_stat::kFound:
        remoteSize = size;
        remoteTime = time;
        return StatResult::Found;
    case ftp_stat::kNotFound:
        return StatResult::NotFound;
    default:
        return StatResult::Unreadable;
    }
}

bool CDmFtpLoader::QuerySizeCommand(const std::string& path) {
    if (!SendCommand("SIZE " + path))
        return false;
    ReadReply();
    if (replyClass != 2)
        return false;
    if (replyText.size() > 4) {
        const long long size = std::strtoll(replyText.c_str() + 4, nullptr, 10);
        if (size > 0)
            remoteSize = size;
    }
    return true;
}

bool CDmFtpLoader::QueryInfo(const std::string& path) {
    remoteSize = 0;
    remoteTime = 0;
    const std::string upper = Upper(path);
    if (!SendCommand("TYPE I"))
        return SetError(kStepFailed);
    ReadReply();
    currentPath = path;
    StatResult found = StatInfo(path);
    if (found == StatResult::NotFound) {
        const StatResult second = StatInfo(upper);
        if (second == StatResult::Found || second == StatResult::Unreadable)
            currentPath = upper;
        found = second == StatResult::Found ? StatResult::Found : StatResult::NotFound;
    }
    if (found != StatResult::Found && !QuerySizeCommand(path))
        QuerySizeCommand(upper);
    char text[200];
    std::snprintf(text, sizeof text, "Remote file size = %lld bytes, time = %s",
                  static_cast<long long>(remoteSize), DateText(remoteTime).c_str());
    LogTraffic(kReceived, text);
    infoQueried = true;
    return true;
}

bool CDmFtpLoader::QuerySize(const std::string& path, int64_t& size) {
    size = 0;
    if (!infoQueried && !QueryInfo(path))
        return true;
    size = remoteSize;
    return true;
}

bool CDmFtpLoader::OpenPassive(int receiveBuffer) {
    uint16_t port = 0;
    uint32_t offered = 0;
    bool ok = SendCommand("EPSV");
    if (ok) {
        ReadReply();
        ok = replyClass == 2 && ftp_passive::ParseEpsv(replyText, port);
    }
    if (!ok) {
        if (!SendCommand("PASV"))
            return SetError(kStepFailed);
        ReadReply();
        if (replyClass != 2 || !ftp_passive::ParsePasv(replyText, offered, port))
            return SetError(kStepFailed);
        // The data connection goes to the server we talk to, whatever address the reply
        // names: another host there would make us connect wherever the server wants.
        if (offered != serverAddress)
            LogTraffic(kSent, "Passive address " + platform::FormatIPv4(offered) +
                                  " ignored; connecting to " + platform::FormatIPv4(serverAddress));
    }
    if (!data.Create() || (receiveBuffer > 0 && !data.SetReceiveBuffer(receiveBuffer)) ||
        !data.ConnectAddress(serverAddress, port))
        return SetErrorText(kStepFailed, data.GetErrorText());
    if (closed)
        return SetErrorText(kStepFailed, "The operation was cancelled");
    return true;
}

bool CDmFtpLoader::OpenActive(int receiveBuffer) {
    // An accepted connection takes its buffer from the listening socket.
    if (!listener.Create() || (receiveBuffer > 0 && !listener.SetReceiveBuffer(receiveBuffer)) ||
        !listener.Listen(0, 1))
        return SetError(kStepFailed);
    if (closed)
        return SetErrorText(kStepFailed, "The operation was cancelled");
    uint32_t address = 0, unusedAddress = 0;
    uint16_t port = 0, unusedPort = 0;
    if (!listener.GetLocalAddress(unusedAddress, port) ||
        !control.GetLocalAddress(address, unusedPort))
        return SetError(kStepFailed);
    const auto* bytes = reinterpret_cast<const unsigned char*>(&address);
    char command[64];
    std::snprintf(command, sizeof command, "PORT %d,%d,%d,%d,%d,%d", bytes[0], bytes[1], bytes[2],
                  bytes[3], port / 256, port % 256);
    if (!SendCommand(command))
        return SetError(kStepFailed);
    ReadReply();
    if (replyClass != 2)
        return SetError(kStepFailed);
    return true;
}

bool CDmFtpLoader::OpenDataConnection(int receiveBuffer) {
    data.Close();
    listener.Close();
    return mode == DataMode::Passive ? OpenPassive(receiveBuffer) : OpenActive(receiveBuffer);
}

bool CDmFtpLoader::AcceptData() {
    for (int stray = 0; stray < kMaxStrayConnections; ++stray) {
        uint32_t peer = 0;
        if (!listener.Accept(data, &peer))
            return SetErrorText(kStepFailed, listener.GetErrorText());
        if (peer == serverAddress)
            return true;
        // Only the server may deliver the file: anyone else could feed us their data.
        LogTraffic(kReceived, "Data connection from " + platform::FormatIPv4(peer) + " refused");
        data.Close();
    }
    return SetError(kStepFailed);
}

void CDmFtpLoader::EndTransfer() {
    if (!transferOpen)
        return;
    data.Close();
    transferOpen = false;
    ReadReply();
}

bool CDmFtpLoader::OpenAt(const std::string& path, int64_t offset, bool& resume) {
    resume = false;
    EndTransfer();
    transferEnd = 0;
    currentPath = path;
    if (!infoQueried && !QueryInfo(path))
        return false;
    if (!SendCommand("TYPE I"))
        return SetError(kStepFailed);
    ReadReply();
    if (!OpenDataConnection(rangeEnd > offset ? ReceiveBufferFor(rangeEnd - offset) : 0))
        return false;
    if (!SendCommand("REST 16"))
        return SetError(kStepFailed);
    ReadReply();
    resume = replyClass != 5;
    if (!SendCommand("REST " + std::to_string(offset)))
        return SetError(kStepFailed);
    ReadReply();
    if (!SendCommand("RETR " + currentPath))
        return SetError(kStepFailed);
    ReadReply();
    if (replyClass != 1 && replyClass != 3) {
        data.Close();
        listener.Close();
        return SetError(kRetrieveRefused);
    }
    transferOpen = true;
    transferAt = resume ? offset : 0;
    transferEnd = rangeEnd > offset ? rangeEnd : 0;
    if (remoteSize == 0) {
        std::string lower = replyText;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        const size_t at = lower.find(" bytes");
        size_t start = at;
        while (start != std::string::npos && start > 0 &&
               std::isdigit(static_cast<unsigned char>(lower[start - 1])))
            --start;
        if (at != std::string::npos && start < at)
            remoteSize = std::strtoll(lower.substr(start, at - start).c_str(), nullptr, 10);
    }
    if (mode == DataMode::Active) {
        const bool accepted = AcceptData();
        listener.Close();
        if (!accepted)
            return false;
    }
    StartTransfer();
    return true;
}

bool CDmFtpLoader::Reopen(const std::string& path, int64_t offset, bool& resume) {
    return OpenAt(path, offset, resume);
}

long CDmFtpLoader::Read(void* buffer, size_t size) {
    if (transferEnd > 0) {
        if (transferAt >= transferEnd)
            return 0; // the range is complete and its transfer closed
        size = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(size),
                                                     transferEnd - transferAt));
    }
    const long count = data.Receive(buffer, size);
    if (count < 0) {
        SetErrorText(kStepFailed, data.GetErrorText());
        return -1;
    }
    bytesRead += static_cast<uint64_t>(count);
    transferAt += count;
    if (count > 0) {
        // FTP cannot ask for a range's end: the transfer is closed as soon as the range is
        // in, so that the server stops sending what nobody reads.
        if (transferEnd > 0 && transferAt >= transferEnd)
            EndTransfer();
        return count;
    }
    data.Close();
    transferOpen = false;
    ReadReply();
    // A transfer the server reports as failed (426, 451 ...) has not delivered the file.
    if (replyClass != 2) {
        SetErrorText(kStepFailed, replyText.empty() ? "Unknown error" : replyText);
        return -1;
    }
    return 0;
}

bool CDmFtpLoader::Close() {
    closed = true; // first: a socket still connecting cannot be shut down yet
    control.Abort();
    data.Abort();
    listener.Abort();
    return true;
}

void CDmFtpLoader::CloseData() {
    data.Close();
    LogTraffic(kSent, "Closing data connection");
}
