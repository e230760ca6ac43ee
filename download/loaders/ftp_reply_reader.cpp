#include "download/loaders/ftp_reply_reader.h"

#include <cctype>
#include <cstdlib>

void CFtpReplyReader::Reset() {
    *this = CFtpReplyReader();
}

void CFtpReplyReader::EndLine() {
    // A first line that ends before its text ("226", or a broken "2") is the whole reply:
    // waiting for more would wait for ever on a server that sent nothing else.
    if (line == 0 && column <= 3) {
        code = lineCode;
        lastLine = true;
    } else if (column == 3 && lineCode == code) {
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
            // A first line without a three-digit code is no reply a server means to continue.
            const bool digits = std::isdigit(static_cast<unsigned char>(code[0])) &&
                                std::isdigit(static_cast<unsigned char>(code[1])) &&
                                std::isdigit(static_cast<unsigned char>(code[2]));
            lastLine = ends || !digits;
        } else if (ends && lineCode == code) {
            lastLine = true;
        }
    }
    ++column;
    return false;
}

int CFtpReplyReader::ReplyClass() const {
    if (overlong || code.size() < 3 || code[0] < '0' || code[0] > '9')
        return 0;
    return code[0] - '0';
}

int CFtpReplyReader::ReplyCode() const {
    return overlong ? 0 : std::atoi(code.c_str());
}
