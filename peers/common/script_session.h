#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

/// A browsing session of a browser stand-in, driven by a script of one command a line:
/// open, navigate URL, click N (the N-th link of the page, from 1), click URL (the page's link
/// to that address; "nolink URL" is reported when it has none), wait MS, close, quit;
/// "#" starts a comment. A stand-in adds commands of its own through RunOwnCommand and
/// reports every page to `report`.
class CScriptSession {
  public:
    /// `program` names the stand-in in the error lines of RunScript.
    CScriptSession(const char* program, std::FILE* report);
    virtual ~CScriptSession() = default;
    CScriptSession(const CScriptSession&) = delete;
    CScriptSession& operator=(const CScriptSession&) = delete;

    virtual bool Open() = 0;
    virtual bool Navigate(const std::string& url) = 0;
    /// Closes the newest window; false when there is none.
    virtual bool Close() = 0;
    /// Follows the N-th link (from 1) of the newest window's page.
    bool Click(int n);
    /// Follows the newest window's link to `url` (its fragment aside); false, with "nolink
    /// URL" reported, when the page has no such link.
    bool ClickLinkTo(const std::string& url);
    /// Serves calls and messages for `ms` real milliseconds.
    void Wait(uint32_t ms);
    void CloseAll();

    /// Runs one command; false with the reason in `error` for a bad one. `quit` is set by
    /// "quit".
    bool RunCommand(const std::string& line, bool& quit, std::string& error);
    /// Reads commands from `fd` until "quit" or its end, serving calls meanwhile; the exit
    /// status (0, or 2 when a command was bad).
    int RunScript(int fd);

  protected:
    enum class Outcome { Done, Failed, Unknown };

    /// A command of the stand-in's own; Failed with the reason in `error`, Unknown when it
    /// is none of its commands.
    virtual Outcome RunOwnCommand(const std::string& command, const std::string& argument,
                                  std::string& error);
    /// The links of the newest window's page; null when no window is open.
    virtual const std::vector<std::string>* CurrentLinks() const = 0;

    /// "failed", "cache" or "network": where a page or image came from.
    static const char* SourceName(bool ok, bool fromCache);
    /// Prints "page URL SOURCE MS ms" to the report.
    void ReportPage(const std::string& url, bool ok, bool fromCache, uint32_t ms);

    std::FILE* report;

  private:
    const char* program;
};
