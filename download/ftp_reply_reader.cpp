/*
 * Takes in one FTP reply byte by byte until Feed returns true. Feed collects each line's first
 * three characters and judges by the fourth whether the line is the last; EndLine then closes the
 * reply. Reset is needed before the next one.
 */
#include "download/ftp_reply_reader.h"

#include <cstdlib>

void CFtpReplyReader::Reset() {
    *this = CFtpReplyReader();
}

void CFtpReplyReader::EndLine() {
    // A code line without text ("226" and the line end) ends the reply as well.
    if (column == 3 && (line == 0 || lineCode == code)) {
        if (line == 0)
            code = lineCode;
        lastLine = true;
    }
    ++line;
    column = 0;
    lineCode.clear();
    if (lastLine)
        done = true;
}

bool CFtpReplyReader::Feed(char byte) {
    if (done)
        return true;
    // Text past the limit is dropped, but reading goes on to the reply's end.
    if (text.size() < kKeptBytes)
        text += byte;
    if (++total > kMaxReplyBytes) {
        overlong = true;
        done = true;
        return true;
    }
    if (byte == '\0') {
        done = true;
        return true;
    }
    if (byte == '\n') {
        EndLine();
        return done;
    }
    auto c = static_cast<unsigned char>(byte);
    if (c == '%' || (c < 0x20 && c != '\r') || c >= 0x80)
        c = ' ';
    if (column < 3) {
        lineCode += static_cast<char>(c);
    } else if (column == 3) {
        const bool ends = c == ' ' || c == '\r';
        if (line == 0) {
            code = lineCode;
            // "220 Ready" ends with its own line; "220-Ready" runs on until a line starts with
            // "220 ".
            lastLine = ends;
        } else if (ends && lineCode == code) {
            lastLine = true;
        }
    }
    ++column;
    return false;
}

int CFtpReplyReader::ReplyClass() const {
    // Class 0 stands for a reply without a usable code.
    if (overlong || code.size() < 3 || code[0] < '0' || code[0] > '9')
        return 0;
    return code[0] - '0';
}

int CFtpReplyReader::ReplyCode() const {
    return overlong ? 0 : std::atoi(code.c_str());
}
