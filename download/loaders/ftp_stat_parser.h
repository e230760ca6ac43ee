#pragma once

#include <cstdint>
#include <ctime>
#include <string>

/// Reads the size and modification time of a file from the server's STAT reply: the
/// "size:" and "mdtm:" fields some servers give, or else the Unix listing entry on the
/// reply's second line ("-rw-r--r-- 1 ftp ftp 123456 Mar 15 10:42 file.zip"; a time of day
/// means `currentYear`). Times are local time.
namespace ftp_stat {

enum Result { kFound = 0, kNotFound = 1, kUnreadable = 2 };

Result Parse(const std::string& replyText, int currentYear, int64_t& size, std::time_t& time);

} // namespace ftp_stat
