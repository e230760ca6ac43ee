#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

/// The rules of the public suffix list the extension carries, joined by commas; built in.
extern const char kPublicSuffixRules[];

/// The public suffix list: which host names are open to anyone's registration (com, co.uk,
/// github.io), and so which labels of a host name its site. Rules are as in the list, in ASCII
/// form: "co.uk", a wildcard "*.ck", an exception "!www.ck".
class CPublicSuffixes {
  public:
    /// The rules the program was built with (the extension's copy).
    static const CPublicSuffixes& Builtin();
    /// Rules joined by commas.
    explicit CPublicSuffixes(std::string rules);

    /// The host's public suffix and one label more (lower case, no trailing dot): its
    /// registrable domain. The host itself when it is a public suffix or a single label.
    /// A host no rule matches has its last label as its suffix.
    std::string SiteHost(std::string_view host) const;

  private:
    bool Has(std::string_view rule) const;
    /// How many labels of the host, counted from its end, its public suffix takes.
    size_t SuffixLabels(const std::string& host, size_t labelCount) const;

    std::string text;
    std::unordered_set<std::string_view> rules; ///< views into `text`
};
