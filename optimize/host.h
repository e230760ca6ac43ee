#pragma once

#include <ctime>
#include <string>

/// One line of the hosts file: either an entry this program wrote (host name, address and
/// the date the address was last confirmed) or any other line, held byte for byte.
class CHost {
  public:
    /// The comment tag that marks the program's own lines.
    static constexpr const char* kMarker = "Tarnwick";

    /// An entry; a time of 0 stands for now.
    static CHost MakeEntry(const std::string& host, const std::string& address, std::time_t time);
    /// A line of someone else, kept as `text` followed by `ending` ("\n", "\r\n" or "" for
    /// a last line without one); `text` holds everything of the line but its "\n".
    static CHost MakeRaw(const std::string& text, const std::string& ending = "\n");

    /// Makes the line an entry with this address, confirmed now.
    void SetAddress(const std::string& address);
    /// Confirms the entry now.
    void Touch();

    /// The line without its ending: the entry format for entries, the raw text otherwise.
    std::string LineText() const;
    /// What ends the line when it is written: an entry always ends with "\n".
    const std::string& LineEnding() const { return ending; }
    const std::string& HostName() const { return host; }
    const std::string& Address() const { return address; }
    std::time_t Time() const { return time; }
    bool IsEntry() const { return isEntry; }
    /// An entry whose age in whole days is at least `periodDays`.
    bool IsObsolete(int periodDays) const;

  private:
    std::string text;
    std::string ending = "\n";
    bool isEntry = false;
    std::string address;
    std::string host;
    std::time_t time = 0;
};
