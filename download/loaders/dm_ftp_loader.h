#pragma once

#include "app/socket_ex.h"
#include "download/loaders/dm_loader.h"
#include "download/loaders/ftp_reply_reader.h"

#include <atomic>

/// The loader of FTP URLs: its own FTP client on the socket wrapper. The data connection
/// is passive (EPSV, then PASV) when the setting "Passive FTP" is on, otherwise active
/// (PORT, the server connects to us). Size and time come from STAT or SIZE; resume is
/// probed with REST.
class CDmFtpLoader : public CDmLoader {
  public:
    enum class DataMode { Passive, Active };

    /// A server that sends nothing on a connection for this long ends the run with
    /// "Connection timed out", so the task is retried instead of waiting for ever.
    static constexpr uint32_t kIdleLimitMs = 120 * 1000;

    /// The mode from the setting "Passive FTP".
    CDmFtpLoader();
    explicit CDmFtpLoader(DataMode mode);
    ~CDmFtpLoader() override;

    bool OpenSession() override { return true; }
    bool OpenConnection(const std::string& server, uint16_t port, const std::string& user,
                        const std::string& password, bool anonymous) override;
    bool OpenAt(const std::string& path, int64_t offset, bool& resume) override;
    bool QuerySize(const std::string& path, int64_t& size) override;
    bool Reopen(const std::string& path, int64_t offset, bool& resume) override;
    long Read(void* buffer, size_t size) override;
    bool Close() override;
    void CloseData() override;

    /// Asks once per connection for the size and time of the file.
    bool QueryInfo(const std::string& path);
    /// Sends a command line (the line end is added); `log` writes it to the task log.
    bool SendCommand(const std::string& text, bool log = true);
    /// Reads one reply into ReplyText, its class and its code.
    bool ReadReply();
    /// Fails a step whose reply did not come as hoped, with the connection's reason when
    /// the reply broke off.
    bool FailStep(int32_t code);
    int GetReplyClass() const { return replyClass; }
    int GetReplyCode() const { return replyCode; }

  private:
    enum class StatResult { Found, NotFound, Unreadable, Refused };
    StatResult StatInfo(const std::string& path);
    bool QuerySizeCommand(const std::string& path);
    /// `receiveBuffer` > 0 bounds the data socket's receive buffer (for a short range).
    bool OpenDataConnection(int receiveBuffer);
    bool OpenPassive(int receiveBuffer);
    bool OpenActive(int receiveBuffer);
    bool AcceptData();
    /// Finishes a transfer still under way, so that the next reply read is the next
    /// command's.
    void EndTransfer();
    bool ReceiveByte(char& byte);

    DataMode mode = DataMode::Passive;
    CSocketEx control;
    CSocketEx data;
    CSocketEx listener;
    uint32_t serverAddress = 0; ///< the control connection's peer
    bool infoQueried = false;
    bool transferOpen = false; ///< RETR accepted, its final reply not read yet
    int64_t transferAt = 0;    ///< the file offset of the transfer's next byte
    int64_t transferEnd = 0;   ///< where the transfer's range ends (0: the end of the file)
    /// Close was called (from any thread): sockets opened after it are not used.
    std::atomic<bool> closed{false};
    std::string currentPath;
    int replyClass = 0;
    /// The last reply ended because the connection failed (a time-out, a close).
    bool replyBroken = false;
    int replyCode = 0;
    CFtpReplyReader reader;
    char input[4096];
    size_t inputUsed = 0;
    size_t inputFilled = 0;
};
