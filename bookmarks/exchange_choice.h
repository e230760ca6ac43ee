#pragma once

#include <string>
#include <vector>

/// What the exchange dialog remembers: which browsers take part and which Netscape 4.x
/// profiles, under "Bookmark Import" of the program's Main key.
struct CExchangeChoice {
    bool ie = true;
    bool ns3 = true;
    bool ns4 = true;
    /// Firefox and Chromium (their default profiles) take part only once the user has ticked
    /// them: nothing is written to their profiles unasked.
    bool firefox = false;
    bool chromium = false;
    std::vector<std::string> profiles;

    /// Reads the stored choice over the defaults. A stored selection counts only when it
    /// names more than one profile; otherwise every available profile is selected. Names
    /// no longer available are dropped.
    void Load(const std::vector<std::string>& available);
    bool Save() const;
};
