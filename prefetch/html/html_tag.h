#pragma once

#include <map>
#include <string>
#include <string_view>

/// One tag read by CHtmlTagParser: its upper-case name, whether it closes, its attributes
/// (upper-case names) and the raw text that follows it up to the next "<".
class CHtmlTag {
  public:
    /// Positions in the table of known tag names; -1 (TAG_UNKNOWN) for any other name.
    enum TagIndex {
        TAG_UNKNOWN = -1,
        TAG_A = 0,
        TAG_ABBR = 1,
        TAG_ACRONYM = 2,
        TAG_ADDRESS = 3,
        TAG_APPLET = 4,
        TAG_AREA = 5,
        TAG_B = 6,
        TAG_BASE = 7,
        TAG_BASEFONT = 8,
        TAG_BDO = 9,
        TAG_BGSOUND = 10,
        TAG_BIG = 11,
        TAG_BLINK = 12,
        TAG_BLOCKQUOTE = 13,
        TAG_BODY = 14,
        TAG_BR = 15,
        TAG_BUTTON = 16,
        TAG_CAPTION = 17,
        TAG_CENTER = 18,
        TAG_CITE = 19,
        TAG_CODE = 20,
        TAG_COL = 21,
        TAG_COLGROUP = 22,
        TAG_DD = 23,
        TAG_DEL = 24,
        TAG_DFN = 25,
        TAG_DIR = 26,
        TAG_DIV = 27,
        TAG_DL = 28,
        TAG_DT = 29,
        TAG_EM = 30,
        TAG_EMBED = 31,
        TAG_FIELDSET = 32,
        TAG_FONT = 33,
        TAG_FORM = 34,
        TAG_FRAME = 35,
        TAG_FRAMESET = 36,
        TAG_H1 = 37,
        TAG_H2 = 38,
        TAG_H3 = 39,
        TAG_H4 = 40,
        TAG_H5 = 41,
        TAG_H6 = 42,
        TAG_HEAD = 43,
        TAG_HR = 44,
        TAG_HTML = 45,
        TAG_I = 46,
        TAG_IFRAME = 47,
        TAG_ILAYER = 48,
        TAG_IMG = 49,
        TAG_INPUT = 50,
        TAG_INS = 51,
        TAG_ISINDEX = 52,
        TAG_KBD = 53,
        TAG_KEYGEN = 54,
        TAG_LABEL = 55,
        TAG_LAYER = 56,
        TAG_LEGEND = 57,
        TAG_LI = 58,
        TAG_LINK = 59,
        TAG_LISTING = 60,
        TAG_MAP = 61,
        TAG_MENU = 62,
        TAG_META = 63,
        TAG_MULTICOL = 64,
        TAG_NOBR = 65,
        TAG_NOEMBED = 66,
        TAG_NOFRAMES = 67,
        TAG_NOLAYER = 68,
        TAG_NOSCRIPT = 69,
        TAG_OBJECT = 70,
        TAG_OL = 71,
        TAG_OPTGROUP = 72,
        TAG_OPTION = 73,
        TAG_P = 74,
        TAG_PARAM = 75,
        TAG_PLAINTEXT = 76,
        TAG_PRE = 77,
        TAG_Q = 78,
        TAG_S = 79,
        TAG_SAMP = 80,
        TAG_SCRIPT = 81,
        TAG_SELECT = 82,
        TAG_SERVER = 83,
        TAG_SMALL = 84,
        TAG_SOUND = 85,
        TAG_SPACER = 86,
        TAG_SPAN = 87,
        TAG_STRIKE = 88,
        TAG_STRONG = 89,
        TAG_STYLE = 90,
        TAG_SUB = 91,
        TAG_SUP = 92,
        TAG_TABLE = 93,
        TAG_TBODY = 94,
        TAG_TD = 95,
        TAG_TEXTAREA = 96,
        TAG_TFOOT = 97,
        TAG_TH = 98,
        TAG_THEAD = 99,
        TAG_TITLE = 100,
        TAG_TR = 101,
        TAG_TT = 102,
        TAG_U = 103,
        TAG_UL = 104,
        TAG_VAR = 105,
        TAG_WBR = 106,
        TAG_XMP = 107,
    };
    static constexpr int kTagCount = 108;

    using AttributeMap = std::map<std::string, std::string>;

    virtual ~CHtmlTag() = default;

    void Reset();
    /// Upper-cases the name and looks its index up.
    void SetName(std::string_view name, bool closing);
    /// Upper-cases the name; the value replaces an earlier one of the same name.
    void SetAttribute(std::string_view name, std::string_view value);
    void SetText(std::string_view text) { this->text.assign(text); }

    bool IsClosing() const { return closing; }
    int GetIndex() const { return index; }
    const std::string& GetName() const { return name; }
    /// The value of the attribute (name in any case); empty when absent.
    std::string GetAttribute(std::string_view attribute) const;
    bool HasAttribute(std::string_view attribute) const;
    const AttributeMap& GetAttributes() const { return attributes; }
    const std::string& GetText() const { return text; }

    /// The index of an upper-case or mixed-case name in the tag table, -1 when absent.
    static int FindTagIndex(std::string_view name);
    /// The name at a table index; empty outside the table.
    static std::string_view TagName(int index);

  private:
    std::string name;
    bool closing = false;
    int index = TAG_UNKNOWN;
    std::string text;
    AttributeMap attributes;
};
