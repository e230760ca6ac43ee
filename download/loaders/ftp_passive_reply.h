#pragma once

#include <cstdint>
#include <string>

/// Reads the data port (and address) out of the server's answer to EPSV and PASV.
namespace ftp_passive {

/// "229 Entering Extended Passive Mode (|||6446|)": the port.
bool ParseEpsv(const std::string& reply, uint16_t& port);
/// "227 Entering Passive Mode (h1,h2,h3,h4,p1,p2)": the address (network byte order) and
/// the port. The parentheses are optional, as some servers leave them out.
bool ParsePasv(const std::string& reply, uint32_t& address, uint16_t& port);

} // namespace ftp_passive
