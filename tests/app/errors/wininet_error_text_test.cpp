#include "app/errors/wininet_error_text.h"

#include "platform/base/error.h"
#include "platform/inet/inet_error.h"
#include "platform/inet/last_response.h"

#include <gtest/gtest.h>

namespace {

using platform::DWORD;

TEST(WinInetErrorText, FromTheLastErrorNumber) {
    struct Case {
        DWORD code;
        bool result;
        std::string text;
    };
    const Case cases[] = {
        {0, false, ""},
        {platform::ERROR_INTERNET_TIMEOUT, true, "The server did not answer in time."},
        {12035, true, "Internet Error #12035"}, // in the range, without a text
        {12171, true, "The request was refused by a security check."},
        {platform::ERROR_ACCESS_DENIED, true, "Access is denied.\r\n"},
    };
    for (const Case& c : cases) {
        platform::SetLastError(c.code);
        DWORD error = 77;
        std::string text = "old";
        EXPECT_EQ(WinInetErrorText(error, text), c.result) << c.code;
        EXPECT_EQ(error, c.code);
        EXPECT_EQ(text, c.text) << c.code;
    }
}

// The transfer service keeps an FTP server's refusal as the thread's last reply (the
// refused login itself is covered by the service's own tests).
TEST(WinInetErrorText, ServerReplyComesFirst) {
    platform::SetLastError(platform::ERROR_INTERNET_TIMEOUT);
    platform::LastResponse::Set(platform::ERROR_INTERNET_LOGIN_FAILURE, "530 Login incorrect.\r\n");
    DWORD error = 0;
    std::string text;
    ASSERT_TRUE(WinInetErrorText(error, text));
    EXPECT_EQ(text, "530 Login incorrect.\r\n");
    EXPECT_EQ(error, platform::ERROR_INTERNET_LOGIN_FAILURE);

    platform::LastResponse::Clear();
    ASSERT_TRUE(WinInetErrorText(error, text));
    EXPECT_EQ(error, platform::ERROR_INTERNET_TIMEOUT);
}

} // namespace
