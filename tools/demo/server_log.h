#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

/// One request the demo's web server received.
struct CServerRequest {
    double atMs = 0;    ///< when its head arrived, on the monotonic clock
    std::string path;   ///< the target's path, without the query
    uint64_t bytes = 0; ///< what went back to the client
    bool done = false;  ///< the reply is over (sent whole or cut by the client)
};

/// The web server's access log, read as it grows: what reached the server and what crossed
/// the line back.
class CServerLog {
  public:
    explicit CServerLog(std::string file) : file(std::move(file)) {}

    /// Reads the lines written since the last call.
    void Read();
    /// The requests whose head arrived within [fromMs, toMs].
    std::vector<const CServerRequest*> Between(double fromMs, double toMs) const;
    /// Reads until every request that arrived before `toMs` is over, for at most `limitMs`;
    /// false when some are still running then.
    bool Settle(double toMs, uint32_t limitMs);

    /// Milliseconds on the monotonic clock the server stamps its log with.
    static double NowMs();

  private:
    void ReadLine(const std::string& line);

    std::string file;
    uint64_t offset = 0;
    std::string pending;
    std::map<uint64_t, CServerRequest> requests;
};
