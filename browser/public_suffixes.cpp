/*
 * Finds the registrable part of a host name by matching ever shorter tails of it against a set of
 * suffix rules. The constructor splits the rule text once; SiteHost then normalises the name, and
 * SuffixLabels tells it how many labels to leave to the suffix.
 */
#include "browser/public_suffixes.h"

#include <algorithm>
#include <cctype>
#include <vector>

const CPublicSuffixes& CPublicSuffixes::Builtin() {
    static const CPublicSuffixes builtin{std::string(kPublicSuffixRules)};
    return builtin;
}

CPublicSuffixes::CPublicSuffixes(std::string rulesText) : text(std::move(rulesText)) {
    // The views stored in rules must point into the member, not the parameter, and text must stay
    // unchanged after this.
    std::string_view rest(text);
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string_view rule = rest.substr(0, comma);
        if (!rule.empty())
            rules.insert(rule);
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
}

bool CPublicSuffixes::Has(std::string_view rule) const {
    return rules.count(rule) != 0;
}

size_t CPublicSuffixes::SuffixLabels(const std::string& host, size_t labelCount) const {
    // From the longest candidate to the shortest: the first rule that matches is the
    // longest, and an exception (always longer than the wildcard it excepts) wins.
    size_t at = 0;
    for (size_t labels = labelCount; labels > 0; --labels) {
        const std::string_view candidate = std::string_view(host).substr(at);
        if (Has("!" + std::string(candidate)))
            return labels - 1;
        if (Has(candidate))
            return labels;
        // For "foo.ck" the first label is swapped for a star, giving "*.ck"; a match makes both
        // labels the suffix.
        const size_t dot = candidate.find('.');
        if (dot != std::string_view::npos && Has("*" + std::string(candidate.substr(dot))))
            return labels;
        // On the last label dot is npos, and adding 1 wraps to 0, so the position stays valid as
        // the loop ends.
        at += dot + 1;
    }
    return 1; // the default rule: the last label is a suffix
}

std::string CPublicSuffixes::SiteHost(std::string_view name) const {
    std::string host(name);
    while (!host.empty() && host.back() == '.')
        host.pop_back();
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (host.empty() || host.front() == '.' || host.find("..") != std::string::npos)
        return host;
    std::vector<size_t> starts{0}; // where each label begins
    for (size_t i = 0; i < host.size(); ++i) {
        if (host[i] == '.')
            starts.push_back(i + 1);
    }
    const size_t suffix = SuffixLabels(host, starts.size());
    if (suffix >= starts.size())
        return host;
    return host.substr(starts[starts.size() - suffix - 1]);
}
