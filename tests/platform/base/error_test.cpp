/*
 * Checks that the last error belongs to its thread and that error texts come from built-in or
 * registered sources.
 */
#include "platform/base/error.h"

#include <gtest/gtest.h>
#include <thread>

using namespace platform;

TEST(Error, LastErrorIsPerThread) {
    SetLastError(ERROR_MORE_DATA);
    DWORD seenByOther = 1;
    std::thread([&] { seenByOther = GetLastError(); }).join();
    EXPECT_EQ(seenByOther, ERROR_SUCCESS);
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
}

TEST(Error, TextsOfKnownUnknownAndRegisteredNumbers) {
    EXPECT_EQ(ErrorText(ERROR_FILE_NOT_FOUND), "The system cannot find the file specified.");
    EXPECT_EQ(ErrorText(ERROR_MORE_DATA), "More data is available.");
    EXPECT_EQ(ErrorText(77777), "Unknown error 77777");
    // The range includes 77001, but a null from the callback leads back to the "Unknown error"
    // text.
    RegisterErrorTexts(77000, 77999, [](DWORD code) -> const char* {
        return code == 77777 ? "lucky" : nullptr;
    });
    EXPECT_EQ(ErrorText(77777), "lucky");
    EXPECT_EQ(ErrorText(77001), "Unknown error 77001");
}
