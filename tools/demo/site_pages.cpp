/*
 * Works out from the site's files on disk what a browser would request for a page and whether a
 * scripted path can be clicked through. Read maps a path to a file and collects its references;
 * SitePath maps addresses back to site paths and yields nothing for other sites. Resources and
 * Check combine the two, and pages are parsed afresh at each call.
 */
#include "tools/demo/site_pages.h"

#include "prefetch/html/html_parser.h"

#include <filesystem>

std::string WithoutFragment(const std::string& url) {
    return url.substr(0, url.find('#'));
}

bool CSitePages::Read(const std::string& path, CRefs& refs) const {
    // "dir/a.html?x=1#top" reads the file dir/a.html; with neither mark the search gives npos and
    // the path stays whole.
    std::string file = siteDir + "/" + path.substr(0, path.find_first_of("?#"));
    std::error_code ec;
    if (std::filesystem::is_directory(file, ec))
        file += "/index.html"; // as the server answers for a folder
    CHtmlParser parser;
    std::string title;
    return parser.Parse(file, UrlOf(path), title, refs.links, refs.images, refs.frames);
}

std::string CSitePages::SitePath(const std::string& url) const {
    const std::string prefix = baseUrl + "/";
    // The prefix ends in a slash, so a base on port 80 does not match an address on port 8080.
    if (url.compare(0, prefix.size(), prefix) != 0)
        return {};
    std::string path = url.substr(prefix.size());
    return path.substr(0, path.find_first_of("?#"));
}

std::set<std::string> CSitePages::Resources(const std::string& path) const {
    std::set<std::string> fetched = {"/" + WithoutFragment(path)};
    CRefs page;
    if (!Read(path, page))
        return fetched;
    std::vector<std::string> images = page.images;
    // Frames are followed one level deep: a frame's images count, its own frames do not.
    for (const std::string& frame : page.frames) {
        std::string framePath = SitePath(frame);
        if (framePath.empty())
            continue;
        fetched.insert("/" + framePath);
        CRefs inner;
        if (Read(framePath, inner))
            images.insert(images.end(), inner.images.begin(), inner.images.end());
    }
    for (const std::string& image : images) {
        if (std::string imagePath = SitePath(image); !imagePath.empty())
            fetched.insert("/" + imagePath);
    }
    return fetched;
}

bool CSitePages::Check(const std::vector<CPathStep>& steps, std::string& error) const {
    const CPathStep* shown = nullptr;
    for (const CPathStep& step : steps) {
        CRefs refs;
        if (!Read(step.path, refs)) {
            error = "\"" + step.Text() + "\": the site has no page " + step.path;
            return false;
        }
        // A first step, or one that is no click, needs only a readable page.
        if (step.click && shown) {
            const std::string wanted = WithoutFragment(UrlOf(step.path));
            bool found = false;
            CRefs from;
            Read(shown->path, from);
            for (const std::string& link : from.links)
                found = found || WithoutFragment(link) == wanted;
            if (!found) {
                error = "\"" + step.Text() + "\": the page " + shown->path + " has no link to " +
                        step.path;
                return false;
            }
        }
        shown = &step;
    }
    return true;
}
