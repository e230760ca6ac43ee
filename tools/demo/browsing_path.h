#pragma once

#include <string>
#include <string_view>
#include <vector>

/// One step of a browsing path: an address typed into the browser, or a click on the link
/// of the page shown that leads to `path`. Paths are relative to the site's root.
struct CPathStep {
    bool click = false;
    std::string path;

    /// "open PATH" or "click PATH", as the path file has it.
    std::string Text() const { return (click ? "click " : "open ") + path; }
};

/// The pages a scripted user visits in order, read from a path file: one step a line,
/// "open PATH" or "click PATH"; blank lines and lines starting with "#" are skipped.
class CBrowsingPath {
  public:
    /// Reads the file; false with the reason (and the line) in GetError().
    bool Load(const std::string& file);
    /// The same over a text already in memory; `name` names it in the errors.
    bool Parse(std::string_view text, const std::string& name);

    const std::vector<CPathStep>& Steps() const { return steps; }
    const std::string& GetError() const { return error; }

    /// The longest path a step may name.
    static constexpr size_t kMaxPath = 2048;

  private:
    bool Fail(const std::string& name, size_t line, const std::string& text);

    std::vector<CPathStep> steps;
    std::string error;
};
