#pragma once

/// The program's version "%d.%d.%d.%d" and the maker's web page, both set by the build.
inline constexpr const char* kVersionText = TW_VERSION_TEXT;
inline constexpr const char* kHomePageUrl = TW_HOME_PAGE_URL;
