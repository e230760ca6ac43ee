// The demo server's access log as the session reads it while it grows.
#include "tools/demo/server_log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

void Append(const std::string& file, const std::string& text) {
    std::ofstream(file, std::ios::app | std::ios::binary) << text;
}

TEST(ServerLog, PairsArrivalsWithTheirRepliesAsTheLogGrows) {
    const std::string file = std::string(std::getenv("TARNWICK_HOME")) + "/access.log";
    CServerLog log(file);
    log.Read(); // no file yet
    EXPECT_TRUE(log.Between(0, 1e12).empty());

    Append(file, "> 1 10.000000 GET /a.html?x=1 HTTP/1.1\n> 2 10.500000 GET "
                 "http://127.0.0.1:8/img/b.gif HTTP/1.1\n< 1 1200\n> 3 12.0");
    log.Read();
    std::vector<const CServerRequest*> early = log.Between(10000, 11000);
    ASSERT_EQ(early.size(), 2u);
    EXPECT_EQ(early[0]->path, "/a.html");
    EXPECT_TRUE(early[0]->done);
    EXPECT_EQ(early[0]->bytes, 1200u);
    EXPECT_EQ(early[1]->path, "/img/b.gif");
    EXPECT_FALSE(early[1]->done);
    // The unfinished line is read once the server has written the rest of it.
    EXPECT_TRUE(log.Between(11001, 1e12).empty());
    EXPECT_FALSE(log.Settle(11000, 0));

    Append(file, "00000 GET / HTTP/1.1\n< 2 77\n");
    EXPECT_TRUE(log.Settle(11000, 0));
    std::vector<const CServerRequest*> all = log.Between(0, 1e12);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1]->bytes, 77u);
    EXPECT_EQ(all[2]->path, "/");
    EXPECT_DOUBLE_EQ(all[2]->atMs, 12000.0);
    EXPECT_FALSE(log.Settle(12000, 0)); // request 3 is still being answered
}

} // namespace
