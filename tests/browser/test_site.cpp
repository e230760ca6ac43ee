/*
 * Writes a handful of linked pages and two images to disk and has a fixture server serve them over
 * HTTP, so prefetching tests follow known links. Resetting the process-wide options, filter and
 * TMPDIR is a separate step: serving the site does not do it.
 */
#include "tests/browser/test_site.h"

#include "app/options.h"
#include "platform/kernel/file.h"
#include "prefetch/filters/filter.h"
#include "tests/fixtures/fixture_server.h"
#include "tests/support/test_home.h"

#include <cstdlib>

namespace tw::test {

bool WriteSmallSite(const std::string& dir) {
    auto page = [&](const std::string& name, const std::string& title, const std::string& body) {
        return platform::WriteWholeFile(dir + "/" + name, "<html><head><title>" + title +
                                                              "</title></head><body>" + body +
                                                              "</body></html>\n");
    };
    // The chain stops at the first file that cannot be written, so true means all eight exist. The
    // link "/b1.html#top" resolves only when `dir` is the server's root.
    return page("index.html", "Home",
                "<a href=\"a.html\">A</a> <a href=\"b.html\">B</a> <img src=\"logo.gif\">") &&
           page("a.html", "Page A", "<a href=\"a1.html\">A1</a> <img src=\"a.gif\">") &&
           page("b.html", "Page B", "<a href=\"/b1.html#top\">B1</a>") &&
           page("a1.html", "Page A1", "<a href=\"a2.html\">A2</a>") &&
           page("b1.html", "Page B1", "back to <a href=\"index.html\">home</a>") &&
           page("a2.html", "Page A2", "too deep") &&
           platform::WriteWholeFile(dir + "/logo.gif", "GIF89a logo") &&
           platform::WriteWholeFile(dir + "/a.gif", "GIF89a a");
}

void ResetPrefetchSettings() {
    TheOptions().AssignFrom(COptions());
    SetTheFilter(nullptr);
    // setenv copies the string, so the temporary path may die here; the 1 replaces an earlier
    // test's value.
    setenv("TMPDIR", MakeTempDir("tmp").c_str(), 1);
}

bool ServeSmallSite(FixtureServer& server, const std::string& scriptsDir) {
    std::string site = MakeTempDir("site");
    return WriteSmallSite(site) && server.StartHttp(scriptsDir, site);
}

} // namespace tw::test
