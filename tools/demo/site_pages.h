#pragma once

#include "tools/demo/browsing_path.h"

#include <set>
#include <string>
#include <vector>

/// The pages of the site the demo serves, read from its folder: the links a page offers and
/// what loading it fetches.
class CSitePages {
  public:
    /// `baseUrl` is where the folder is served ("http://127.0.0.1:PORT").
    CSitePages(std::string siteDir, std::string baseUrl)
        : siteDir(std::move(siteDir)), baseUrl(std::move(baseUrl)) {}

    /// The address of a path relative to the site's root.
    std::string UrlOf(const std::string& path) const { return baseUrl + "/" + path; }
    /// The request paths ("/dir/page.html") that showing the page fetches from the site: the
    /// page, its frames and the images of both.
    std::set<std::string> Resources(const std::string& path) const;
    /// Whether every click of the path has its link on the page shown before it; false with
    /// the first step that has none in `error`.
    bool Check(const std::vector<CPathStep>& steps, std::string& error) const;

  private:
    struct CRefs {
        std::vector<std::string> links, images, frames;
    };
    /// The page's references as absolute URLs; false when its file cannot be read.
    bool Read(const std::string& path, CRefs& refs) const;
    /// The site path of an address of the site ("dir/page.html"); empty for other sites.
    std::string SitePath(const std::string& url) const;

    std::string siteDir;
    std::string baseUrl;
};

/// The address without its fragment.
std::string WithoutFragment(const std::string& url);
