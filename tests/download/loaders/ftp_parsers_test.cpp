/*
 * Runs the FTP reply parsers on fixed strings, with no socket or server involved. A reply reader
 * takes bytes one at a time until it reports a whole reply, a stat parser turns a status text into
 * a size and a time, and the passive parsers pull out where the data connection goes. The parsers
 * answer through reference arguments, so a test looks at the returned verdict before it compares
 * the values.
 */
#include "app/url_helpers.h"
#include "download/loaders/ftp_passive_reply.h"
#include "download/loaders/ftp_reply_reader.h"
#include "download/loaders/ftp_stat_parser.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

namespace {

/// Feeds text until the reader says the reply is complete; the bytes left over.
std::string Feed(CFtpReplyReader& reader, const std::string& text) {
    // i stops on the byte that completed the reply, so the rest starts at i + 1. An empty result
    // means either that the reply ended on the last byte or that it never ended, which is why
    // callers also check IsDone().
    size_t i = 0;
    while (i < text.size() && !reader.Feed(text[i]))
        ++i;
    return i < text.size() ? text.substr(i + 1) : std::string();
}

std::time_t Local(int year, int month, int day, int hour, int minute) {
    return MakeTime(year, month, day, hour, minute, 0);
}

} // namespace

TEST(FtpReplyReader, SingleAndMultiLineReplies) {
    struct Case {
        std::string input;
        std::string reply; ///< the text read as one reply
        int replyClass;
        int code;
    };
    // In the 230 row neither the indented "230 " nor the line with code 331 ends the reply; only
    // "230 " at the start of a line does. A lone "2" gives code 2 but class 0, while "5%0" stops
    // at the first non-digit and still has class 5.
    const Case cases[] = {
        {"220 Ready\r\nNEXT", "220 Ready\r\n", 2, 220},
        {"220-Hello\r\n220-still\r\n220 Ready\r\nNEXT", "220-Hello\r\n220-still\r\n220 Ready\r\n",
         2, 220},
        {"230-Hi\r\n 230 indented\r\n331 other\r\n230 Done\r\nX",
         "230-Hi\r\n 230 indented\r\n331 other\r\n230 Done\r\n", 2, 230},
        {"226\r\nX", "226\r\n", 2, 226},
        {"2\r\nX", "2\r\n", 0, 2},
        {"5%0 odd\r\n", "5%0 odd\r\n", 5, 5},
        {"\x80\x81\x82 high\r\n", "\x80\x81\x82 high\r\n", 0, 0},
    };
    for (const Case& c : cases) {
        CFtpReplyReader reader;
        const std::string rest = Feed(reader, c.input);
        EXPECT_TRUE(reader.IsDone()) << c.input;
        EXPECT_EQ(reader.Text(), c.reply);
        EXPECT_EQ(reader.ReplyClass(), c.replyClass) << c.input;
        EXPECT_EQ(reader.ReplyCode(), c.code) << c.input;
        EXPECT_EQ(c.input.substr(c.reply.size()), rest);
    }
}

TEST(FtpReplyReader, EndlessReplyIsCutOffAndKeptShort) {
    CFtpReplyReader reader;
    std::string huge = "220-";
    // No line here begins with "220 ", so only the reader's own limit can finish this reply.
    while (huge.size() < 100 * 1024)
        huge += "filler line\r\n";
    Feed(reader, huge);
    EXPECT_TRUE(reader.IsDone());
    EXPECT_TRUE(reader.IsOverlong());
    EXPECT_EQ(reader.ReplyClass(), 0);
    EXPECT_EQ(reader.Text().size(), CFtpReplyReader::kKeptBytes);
    CFtpReplyReader zero;
    // && feeds the '2' first; the zero byte then has to end the reply with no line break.
    EXPECT_TRUE(zero.Feed('2') == false && zero.Feed('\0'));
}

TEST(FtpStat, ListingEntriesSizeFieldsAndMissingFiles) {
    int64_t size = 0;
    std::time_t time = 0;
    const std::string head = "213-Status of file.zip:\r\n";
    // The entry has a clock time but no year, so the year comes from the 2026 argument.
    ASSERT_EQ(ftp_stat::Parse(head + "-rw-r--r-- 1 ftp ftp 123456 Mar 15 10:42 file.zip\r\n213 End",
                              2026, size, time),
              ftp_stat::kFound);
    EXPECT_EQ(size, 123456);
    EXPECT_EQ(time, Local(2026, 3, 15, 10, 42));
    // Here the entry has a year but no clock time: 1999 overrides the argument and the time
    // becomes midnight.
    ASSERT_EQ(ftp_stat::Parse(head + "-rw-r--r-- 1 ftp ftp 99 Dec 01 1999 file.zip\r\n", 2026, size,
                              time),
              ftp_stat::kFound);
    EXPECT_EQ(size, 99);
    EXPECT_EQ(time, Local(1999, 12, 1, 0, 0));
    ASSERT_EQ(ftp_stat::Parse("213 size:2048 mdtm:1600000000", 2026, size, time), ftp_stat::kFound);
    EXPECT_EQ(size, 2048);
    EXPECT_EQ(time, 1600000000);
    EXPECT_EQ(
        ftp_stat::Parse(head + "stat: file.zip: No such file or directory\r\n", 2026, size, time),
        ftp_stat::kNotFound);
    EXPECT_EQ(ftp_stat::Parse("213 End of status\r\n", 2026, size, time), ftp_stat::kUnreadable);
    EXPECT_EQ(ftp_stat::Parse(head + "garbage\r\n", 2026, size, time), ftp_stat::kUnreadable);
    EXPECT_EQ(ftp_stat::Parse(head + "1 2\r\n", 2026, size, time), ftp_stat::kUnreadable);
}

TEST(FtpPassive, PortsAndAddressesFromTheReplies) {
    uint16_t port = 0;
    uint32_t address = 0;
    EXPECT_TRUE(ftp_passive::ParseEpsv("229 Entering Extended Passive Mode (|||6446|)", port));
    EXPECT_EQ(port, 6446);
    // Port 0 is refused although it is a number, and 99999 below is over the 65535 a port can
    // hold.
    EXPECT_FALSE(ftp_passive::ParseEpsv("229 Entering Extended Passive Mode (|||0|)", port));
    EXPECT_FALSE(ftp_passive::ParseEpsv("229 (||6446|)", port));
    EXPECT_FALSE(ftp_passive::ParseEpsv("229 (|||99999|)", port));
    EXPECT_TRUE(ftp_passive::ParsePasv("227 Entering Passive Mode (10,1,2,3,4,16)", address, port));
    // The address is in network byte order. The port is the fifth number times 256 plus the sixth:
    // 4 * 256 + 16 = 1040.
    EXPECT_EQ(address, htonl(0x0A010203));
    EXPECT_EQ(port, 1040);
    EXPECT_TRUE(ftp_passive::ParsePasv("227 Entering Passive Mode 10,1,2,3,4,16", address, port));
    EXPECT_FALSE(ftp_passive::ParsePasv("227 Entering Passive Mode (10,1,2,3,4)", address, port));
    EXPECT_FALSE(ftp_passive::ParsePasv("227 (300,1,2,3,4,16)", address, port));
    EXPECT_FALSE(ftp_passive::ParsePasv("227", address, port));
}
