#pragma once

#include "platform/inet/internet.h"
#include "tests/fixtures/fixture_server.h"

#include <gtest/gtest.h>
#include <string>

namespace platform::test {

/// A session and an HTTP connection to the scripted server of tests/fixtures/http.
class HttpFixture : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server_.StartHttp());
        session_ = InternetOpen("");
        ASSERT_NE(session_, nullptr);
        connection_ =
            InternetConnect(session_, "127.0.0.1", server_.Port(), "", "", INTERNET_SERVICE_HTTP);
        ASSERT_NE(connection_, nullptr);
    }
    void TearDown() override {
        if (session_)
            InternetCloseHandle(session_);
    }

    /// A GET request as the loaders make it.
    HINTERNET Open(const std::string& path, const std::string& version = "HTTP/1.0") {
        return HttpOpenRequest(connection_, "", path, version, "", {"Accept: */* \r"},
                               INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_NO_UI);
    }
    /// Opened and sent; nullptr when either fails.
    HINTERNET Get(const std::string& path) {
        HINTERNET request = Open(path);
        if (request && HttpSendRequest(request))
            return request;
        return nullptr;
    }
    /// Reads to the end in pieces of `chunk`; false (with the error kept) when a read fails.
    static bool ReadAll(HINTERNET request, std::string& body, DWORD chunk = 4096) {
        std::string buffer(chunk, '\0');
        for (;;) {
            DWORD read = 0;
            if (!InternetReadFile(request, buffer.data(), chunk, read))
                return false;
            if (read > chunk)
                ADD_FAILURE() << "read " << read << " bytes into a buffer of " << chunk;
            if (read == 0)
                return true;
            body.append(buffer.data(), read);
        }
    }
    std::string Url(const std::string& path) const { return server_.BaseUrl() + path; }

    tw::test::FixtureServer server_;
    HINTERNET session_ = nullptr;
    HINTERNET connection_ = nullptr;
};

} // namespace platform::test
