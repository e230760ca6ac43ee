#include "app/password_protector.h"

#include "platform/base/home.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

TEST(PasswordProtectorTest, ProtectedFormHidesThePasswordAndOpensAgain) {
    CPasswordProtector protector;
    const std::vector<std::string> passwords = {"s3cret-Pass", "", std::string(300, 'x'),
                                                std::string("a\0b", 3)};
    for (const auto& password : passwords) {
        std::string stored;
        ASSERT_TRUE(protector.Protect(password, stored)) << protector.GetError();
        EXPECT_TRUE(CPasswordProtector::IsProtected(stored));
        if (!password.empty()) {
            EXPECT_EQ(stored.find(password), std::string::npos);
        }
        std::string plain = "before";
        CPasswordProtector reader; // a later run: the key comes from the file
        ASSERT_TRUE(reader.Unprotect(stored, plain)) << reader.GetError();
        EXPECT_EQ(plain, password);
    }
    std::string first, second;
    protector.Protect("same", first);
    protector.Protect("same", second);
    EXPECT_NE(first, second); // a fresh nonce every time
}

TEST(PasswordProtectorTest, KeyFileIsPrivateToTheUser) {
    std::string stored;
    ASSERT_TRUE(CPasswordProtector().Protect("x", stored));
    struct stat info {};
    ASSERT_EQ(stat((platform::HomeDir() + "/key").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 32);
}

TEST(PasswordProtectorTest, PlainValueIsTakenAsItStands) {
    std::string plain;
    ASSERT_TRUE(CPasswordProtector().Unprotect("guest@example.com", plain));
    EXPECT_EQ(plain, "guest@example.com");
}

TEST(PasswordProtectorTest, DamagedOrForeignValuesFailAndLeaveTheOutput) {
    std::string stored;
    ASSERT_TRUE(CPasswordProtector().Protect("secret", stored));
    std::string flipped = stored;
    // A character in the middle carries six bits of data (the last ones may be padding).
    char& middle = flipped[flipped.size() / 2];
    middle = middle == 'A' ? 'B' : 'A';
    const std::string bad[] = {flipped, std::string(CPasswordProtector::kPrefix),
                               std::string(CPasswordProtector::kPrefix) + "!!!!",
                               std::string(CPasswordProtector::kPrefix) + "AAAA"};
    for (const auto& value : bad) {
        CPasswordProtector protector;
        std::string plain = "kept";
        EXPECT_FALSE(protector.Unprotect(value, plain)) << value;
        EXPECT_EQ(plain, "kept");
        EXPECT_FALSE(protector.GetError().empty());
    }

    // Another user's key cannot open it.
    std::string otherKey = platform::HomeDir() + "/other-key";
    CPasswordProtector other(otherKey);
    std::string mine;
    ASSERT_TRUE(other.Protect("x", mine));
    std::string plain = "kept";
    EXPECT_FALSE(other.Unprotect(stored, plain));
    EXPECT_EQ(plain, "kept");
}

} // namespace
