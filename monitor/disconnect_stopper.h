#pragma once

#include "platform/kernel/thread.h"

#include <cstdint>
#include <functional>
#include <string>

class CModemMonitor;

/// Keeps an idle dial-up connection from being dropped: at a fixed interval it opens a TCP
/// connection to one of three web servers (in turn) and closes it at once.
class CDisconnectStopper {
  public:
    static constexpr uint16_t kPort = 80;
    /// Makes the connection; the result is not used (tests replace it). The program's own
    /// connects on a worker thread of the stopper, so that a server that does not answer
    /// never holds up the user interface.
    using Connector = std::function<int(const std::string& host, uint16_t port)>;

    explicit CDisconnectStopper(const CModemMonitor* monitor = nullptr);

    /// About once a second: a keep-alive once the interval has passed.
    void Tick();
    /// Connects to the next server when the line is up.
    void KeepAlive();

    void SetConnector(Connector connect) { connector = std::move(connect); }
    int Rotation() const { return rotation; }

    /// Creates a socket, connects it and closes it: 0, 1 for a failed connection, -2 when
    /// there is no socket.
    static int ConnectOnce(const std::string& host, uint16_t port);
    /// Starts ConnectOnce on the worker unless the last one is still under way (then 1).
    int ConnectInBackground(const std::string& host, uint16_t port);

  private:
    const CModemMonitor* monitor;
    uint32_t lastKeepAlive;
    int rotation = 0;
    Connector connector;
    platform::Thread worker;
};

/// The program-wide stopper, watching the program-wide monitor.
CDisconnectStopper& TheDisconnectStopper();
