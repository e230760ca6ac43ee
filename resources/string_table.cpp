#include "resources/string_table.h"

#include <map>

namespace resources {
namespace {

// Numbered texts of the program. Filled out as the subsystems are built.
const std::map<unsigned, const char*>& Table() {
    static const std::map<unsigned, const char*> table = {
        {102, "Tarnwick"},
        {321, "Not enough memory"},
    };
    return table;
}

} // namespace

std::string LoadString(unsigned id) {
    auto found = Table().find(id);
    return found == Table().end() ? std::string() : found->second;
}

bool HasString(unsigned id) { return Table().count(id) != 0; }

} // namespace resources
