/*
 * Holds the state of one HTML tag and maps tag names to positions in a sorted table. Tag and
 * attribute names are upper-cased both when stored and when looked up, which makes every lookup
 * ignore ASCII case. The table positions are the values of the TagIndex enum, so the table and the
 * enum must change together and stay in byte order.
 */
#include "prefetch/html/html_tag.h"

#include "platform/base/text.h"

#include <algorithm>
#include <array>

namespace {

// Sorted in byte order, so that a binary search finds a name's index.
constexpr std::array<std::string_view, CHtmlTag::kTagCount> kTagNames = {
    "A",        "ABBR",    "ACRONYM", "ADDRESS",  "APPLET",    "AREA",       "B",        "BASE",
    "BASEFONT", "BDO",     "BGSOUND", "BIG",      "BLINK",     "BLOCKQUOTE", "BODY",     "BR",
    "BUTTON",   "CAPTION", "CENTER",  "CITE",     "CODE",      "COL",        "COLGROUP", "DD",
    "DEL",      "DFN",     "DIR",     "DIV",      "DL",        "DT",         "EM",       "EMBED",
    "FIELDSET", "FONT",    "FORM",    "FRAME",    "FRAMESET",  "H1",         "H2",       "H3",
    "H4",       "H5",      "H6",      "HEAD",     "HR",        "HTML",       "I",        "IFRAME",
    "ILAYER",   "IMG",     "INPUT",   "INS",      "ISINDEX",   "KBD",        "KEYGEN",   "LABEL",
    "LAYER",    "LEGEND",  "LI",      "LINK",     "LISTING",   "MAP",        "MENU",     "META",
    "MULTICOL", "NOBR",    "NOEMBED", "NOFRAMES", "NOLAYER",   "NOSCRIPT",   "OBJECT",   "OL",
    "OPTGROUP", "OPTION",  "P",       "PARAM",    "PLAINTEXT", "PRE",        "Q",        "S",
    "SAMP",     "SCRIPT",  "SELECT",  "SERVER",   "SMALL",     "SOUND",      "SPACER",   "SPAN",
    "STRIKE",   "STRONG",  "STYLE",   "SUB",      "SUP",       "TABLE",      "TBODY",    "TD",
    "TEXTAREA", "TFOOT",   "TH",      "THEAD",    "TITLE",     "TR",         "TT",       "U",
    "UL",       "VAR",     "WBR",     "XMP",
};

// Compares bytes as unsigned, so the order is the same whether the platform's char is signed or
// not.
bool ByteLess(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

} // namespace

void CHtmlTag::Reset() {
    name.clear();
    closing = false;
    index = TAG_UNKNOWN;
    text.clear();
    attributes.clear();
}

// Attributes and text are left alone, so an object reused for another tag keeps the old ones until
// Reset.
void CHtmlTag::SetName(std::string_view newName, bool isClosing) {
    name = platform::ToUpperAscii(newName);
    closing = isClosing;
    index = FindTagIndex(name);
}

void CHtmlTag::SetAttribute(std::string_view attribute, std::string_view value) {
    attributes[platform::ToUpperAscii(attribute)] = std::string(value);
}

// An absent attribute and one with an empty value give the same result; HasAttribute tells them
// apart.
std::string CHtmlTag::GetAttribute(std::string_view attribute) const {
    const auto found = attributes.find(platform::ToUpperAscii(attribute));
    return found == attributes.end() ? std::string() : found->second;
}

bool CHtmlTag::HasAttribute(std::string_view attribute) const {
    return attributes.count(platform::ToUpperAscii(attribute)) != 0;
}

int CHtmlTag::FindTagIndex(std::string_view tagName) {
    const std::string upper = platform::ToUpperAscii(tagName);
    // The search gives the first name not below the wanted one, which need not be equal: "h1"
    // finds "H1" at 37, while "hx" lands on "I" and is unknown.
    const auto found = std::lower_bound(kTagNames.begin(), kTagNames.end(), upper, ByteLess);
    if (found == kTagNames.end() || *found != upper)
        return TAG_UNKNOWN;
    return static_cast<int>(found - kTagNames.begin());
}

std::string_view CHtmlTag::TagName(int tagIndex) {
    // Checked before the cast, which would turn TAG_UNKNOWN into a huge position.
    if (tagIndex < 0 || tagIndex >= kTagCount)
        return {};
    return kTagNames[static_cast<size_t>(tagIndex)];
}
