#pragma once

#include <map>
#include <mutex>
#include <string>

/// Turns a host name into one dotted IPv4 address. The hosts cache resolves only through
/// this interface, so that tests answer from a table.
class IHostResolver {
  public:
    virtual ~IHostResolver() = default;
    /// The first IPv4 address of the name; false when there is none.
    virtual bool Resolve(const std::string& host, std::string& address) = 0;
};

/// The system's resolver.
class CSystemHostResolver final : public IHostResolver {
  public:
    bool Resolve(const std::string& host, std::string& address) override;
};

/// Answers from a table (tests, benchmarks). Thread-safe.
class CTableHostResolver final : public IHostResolver {
  public:
    void Set(const std::string& host, const std::string& address);
    void Forget(const std::string& host);
    bool Resolve(const std::string& host, std::string& address) override;
    /// How many look-ups were asked.
    int Queries() const;

  private:
    mutable std::mutex lock;
    std::map<std::string, std::string> table;
    int queries = 0;
};
