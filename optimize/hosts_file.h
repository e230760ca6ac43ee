#pragma once

#include "app/errors/error_handler.h"
#include "optimize/host_array.h"

#include <functional>
#include <string>
#include <vector>

class IHostResolver;

/// The hosts file of this system and the jobs done on it. Each job loads the file, works,
/// saves when it changed something and forgets it again: nothing is kept between jobs.
class CHostsFile : public CErrorHandler {
  public:
    enum class RefreshResult { Refreshed = 0, Failed = 1, NothingObsolete = 2 };

    /// `resolver` must outlive the object.
    CHostsFile(const std::string& path, IHostResolver& resolver);

    /// Resolves the name and writes (or rewrites) its entry. Names that are address
    /// literals or no valid host names, and names someone else maps in the file, are not
    /// added (false, and for a name mapped by hand true with nothing written).
    bool AddName(const std::string& host);
    /// Resolves the names and writes the entries of all that resolved in one save. Names
    /// AddName would not add are left out; `stop` is asked before each name, and a true
    /// answer ends the resolving (what was resolved is still written). How many entries
    /// were written; 0 also when the file could not be read or written (GetError()).
    size_t AddNames(const std::vector<std::string>& names, const std::function<bool()>& stop);
    /// Resolves the oldest obsolete entry again. While it is resolved the name is out of
    /// the file, so the answer comes from a name server; the entry then goes to the end of
    /// the file with its new address (or its old one when resolving failed), dated today.
    RefreshResult RefreshOne(int obsoletePeriodDays);
    /// Removes every entry whose name is no server of these URLs. False only when the file
    /// cannot be read or written.
    bool Prune(const std::vector<std::string>& urls);
    /// Removes from `urls` those without a server name and those whose server already has
    /// an entry. The file is not written.
    bool FilterNew(std::vector<std::string>& urls);

    const std::string& GetPath() const { return hosts.GetPath(); }

  private:
    bool Fail(CErrorHandler& source) { return SetError(source.GetError()); }
    /// The name's address when it is one the file may hold and it resolves.
    bool ResolveForFile(const std::string& host, std::string& address);
    /// Loads the file, lets `edit` change the lines (it returns false when there is nothing
    /// to write) and saves; false when the file cannot be read or written.
    bool Edit(const std::function<bool(CHostArray&)>& edit);

    CHostArray hosts;
    IHostResolver& resolver;
};

/// The server name of a URL, as the hosts cache keys it; false when it has none.
bool HostOfUrl(const std::string& url, std::string& host);
