#pragma once

#include "platform/inet/internet.h"

#include <ctime>
#include <string_view>
#include <vector>

namespace platform {

/// Reads the lines of an FTP LIST reply: the Unix "ls -l" form and the MS-DOS form that
/// other servers send. Lines of neither form ("total 12", blank lines) are skipped.
class FtpListParser {
  public:
    /// `now` dates Unix entries that give a month and day but no year: the most recent
    /// such day not more than a day ahead of `now`.
    explicit FtpListParser(std::time_t now) : now_(now) {}

    /// One line, without or with its line end. False when it is no entry.
    bool ParseLine(std::string_view line, FindData& entry) const;
    /// Every entry of a whole reply, "." and ".." left out.
    std::vector<FindData> ParseListing(std::string_view listing) const;

  private:
    bool ParseUnix(std::string_view line, FindData& entry) const;
    bool ParseDos(std::string_view line, FindData& entry) const;

    std::time_t now_;
};

} // namespace platform
