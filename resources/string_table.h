#pragma once

#include <string>
#include <vector>

namespace resources {

/// The text with this number from the program's string table; "" when there is none.
std::string LoadString(unsigned id);

/// True when the table has a text with this number.
bool HasString(unsigned id);

/// The numbers of all texts, in table order.
std::vector<unsigned> StringIds();

} // namespace resources
