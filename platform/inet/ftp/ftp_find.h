#pragma once

#include "platform/inet/internet.h"
#include "platform/inet/internet_object.h"

#include <mutex>
#include <vector>

namespace platform {

/// The entries of one directory listing, handed out one at a time.
class FtpFind : public InternetObject {
  public:
    explicit FtpFind(std::vector<FindData> entries)
        : InternetObject(Kind::Find), entries_(std::move(entries)) {}

    /// The next entry; false when all have been handed out.
    bool Next(FindData& data) {
        std::lock_guard guard(lock_);
        if (next_ >= entries_.size())
            return false;
        data = entries_[next_++];
        return true;
    }

  private:
    std::mutex lock_;
    std::vector<FindData> entries_;
    size_t next_ = 0;
};

} // namespace platform
