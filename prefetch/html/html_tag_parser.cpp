#include "prefetch/html/html_tag_parser.h"

#include "platform/base/text.h"

#include <utility>

bool CHtmlTagParser::Open(const std::string& path) {
    ownText.clear();
    ended = true;
    if (!file.Open(path, CFileMapper::Mode::Copy)) {
        error = file.GetError();
        return false;
    }
    Start(file.GetData());
    return true;
}

void CHtmlTagParser::OpenText(std::string text) {
    file.Close();
    ownText = std::move(text);
    Start(ownText.c_str());
}

void CHtmlTagParser::Start(const char* text) {
    parser.Reset(text);
    tag.Reset();
    beforeFirstTag = true;
    ended = false;
}

const CHtmlTag* CHtmlTagParser::NextTag() {
    if (ended)
        return nullptr;
    try {
        for (;;) {
            if (beforeFirstTag) {
                if (parser.SkipTo('<') == 0)
                    break;
                parser.NextToken();
                beforeFirstTag = false;
            }
            const TagResult result = ReadTag();
            if (result == TagResult::Done)
                return &tag;
            if (result == TagResult::End)
                break;
            // A "<" that opens no tag ("a < 3") is text; look for the next one.
            beforeFirstTag = true;
        }
    } catch (...) {
        error = "Exception in function: 'NextTag()'";
    }
    ended = true;
    return nullptr;
}

// Called just after a "<"; a run of "<" is read as one.
CHtmlTagParser::TagResult CHtmlTagParser::ReadTag() {
    tag.Reset();
    int token = parser.NextToken();
    bool closing = false;
    for (;;) {
        if (token == '/') {
            closing = true;
            token = parser.NextToken();
        }
        if (token != '<')
            break;
        closing = false;
        token = parser.NextToken();
    }
    if (token == CParser::TOKEN_END)
        return TagResult::End;
    if (token == '!')
        tag.SetName("!", closing);
    else if (token == CParser::TOKEN_IDENTIFIER)
        tag.SetName(parser.TokenView(), closing);
    else
        return TagResult::NotATag;
    return ReadAttributes();
}

// A bare name is stored with an empty value once another token follows it; a bare name
// right before ">" is dropped.
CHtmlTagParser::TagResult CHtmlTagParser::ReadAttributes() {
    std::string pending;
    bool hasPending = false;
    for (;;) {
        const int token = parser.NextToken();
        if (token == CParser::TOKEN_END)
            return TagResult::End;
        if (token == '>')
            return FinishTag();
        // A tag left open ends where the next one begins, its "<" already taken.
        if (token == '<')
            return TagResult::Done;
        if (token == '=') {
            if (!hasPending)
                continue;
            hasPending = false;
            const TagResult result = ReadValue(pending);
            if (result != TagResult::NotATag)
                return result;
            continue;
        }
        if (hasPending && !pending.empty())
            tag.SetAttribute(pending, "");
        if (!hasPending && token != CParser::TOKEN_IDENTIFIER)
            continue;
        pending = platform::ToUpperAscii(parser.TokenView());
        hasPending = true;
    }
}

// Returns NotATag when the tag goes on after the value.
CHtmlTagParser::TagResult CHtmlTagParser::ReadValue(const std::string& name) {
    const char* start = parser.Position();
    const int token = parser.NextToken();
    if (token == CParser::TOKEN_END)
        return TagResult::End;
    if (token == '>')
        return FinishTag();
    if (token == CParser::TOKEN_STRING) {
        if (!name.empty())
            tag.SetAttribute(name, parser.TokenView());
        return TagResult::NotATag;
    }
    parser.SkipToValueEnd();
    const std::string_view value(start, static_cast<size_t>(parser.Position() - start));
    if (!value.empty() && !name.empty())
        tag.SetAttribute(name, value);
    return TagResult::NotATag;
}

// After ">": the text up to the next "<" belongs to the tag; that "<" is taken so that the
// next call starts inside the next tag. The last tag of the text keeps the text to the end.
CHtmlTagParser::TagResult CHtmlTagParser::FinishTag() {
    const char* start = parser.Position();
    const char found = parser.SkipTo('<');
    tag.SetText(std::string_view(start, static_cast<size_t>(parser.Position() - start)));
    if (found)
        parser.NextToken();
    return TagResult::Done;
}
