#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

/// A thin blocking TCP socket that keeps the error number of its last failing call and
/// gives its text. Used by the FTP loader, the disconnect stopper and the URL diagnosis.
class CSocketEx {
  public:
    CSocketEx() = default;
    virtual ~CSocketEx();
    CSocketEx(const CSocketEx&) = delete;
    CSocketEx& operator=(const CSocketEx&) = delete;

    /// A new stream socket of the Internet family (an open one is closed first).
    bool Create();
    /// A dotted address or a name (its first IPv4 address), then a blocking connect.
    bool Connect(const std::string& host, uint16_t port);
    /// Connects to an address in network byte order.
    bool ConnectAddress(uint32_t address, uint16_t port);
    /// Bounds the receive buffer, and so the data the peer may send ahead of what is read;
    /// to bound the window, call it before Connect or Listen.
    bool SetReceiveBuffer(int bytes);
    /// Binds to any local address and the port (0: chosen by the system), then listens.
    bool Listen(uint16_t port, int backlog);
    /// The bound address (network byte order) and port (host byte order).
    bool GetLocalAddress(uint32_t& address, uint16_t& port);
    /// The connected peer's address and port.
    bool GetPeerAddress(uint32_t& address, uint16_t& port);
    /// A blocking accept; the new connection goes to `other`, the caller's address to
    /// `peerAddress`.
    bool Accept(CSocketEx& other, uint32_t* peerAddress = nullptr);
    /// Closes the socket when it has one.
    void Close();
    /// Ends the connection without giving up the handle, so that another thread blocked in
    /// Receive, Send or Accept on it returns at once. Safe from any thread.
    void Abort();
    bool IsOpen() const { return handle.load() >= 0; }

    /// With a limit, Receive and Accept give up with "Connection timed out" (10060) when
    /// nothing arrives for that many milliseconds of the platform clock; 0 waits for ever.
    void SetIdleLimit(uint32_t ms) { idleLimitMs = ms; }

    /// Bytes received, 0 when the peer closed, -1 on error.
    long Receive(void* buffer, size_t size);
    /// Bytes sent, -1 on error.
    long Send(const void* data, size_t length);
    long Send(const std::string& text) { return Send(text.data(), text.size()); }

    uint32_t GetLastError() const { return lastError; }
    std::string GetErrorText() const;
    void SetText(const std::string& value) { text = value; }
    const std::string& GetText() const { return text; }

  private:
    /// Keeps the thread's last socket error; returns false.
    bool Fail();
    /// Waits for something to read within the idle limit; false (10060 kept) when it passed.
    bool WaitReadable();

    std::string text;
    std::atomic<int> handle{-1};
    uint32_t lastError = 0;
    uint32_t idleLimitMs = 0;
};
