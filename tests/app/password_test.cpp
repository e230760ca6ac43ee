/*
 * Exercises CPasswordProtector against real key files below the test's home directory: a value
 * must open again with the key that made it, and unfit keys or values must be refused. Protect
 * turns a password into its stored form and, depending on KeyCreation, may make the key file;
 * Unprotect reverses it, often in a second object so that the key has to come from disk. A refusal
 * is checked by a false result, an output string that keeps its old text, and an error message
 * that names the cause.
 */
#include "app/password_protector.h"

#include "platform/base/home.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using KeyCreation = CPasswordProtector::KeyCreation;
namespace fs = std::filesystem;

/// A protected value and the key file it was made with, below the test's home.
struct ProtectedSample {
    // Starts from no key, so WhenMissing has to make a fresh one. A key left by an earlier run
    // with a changed mode or owner would be refused here.
    explicit ProtectedSample(const std::string& name) : key(platform::HomeDir() + "/" + name) {
        fs::remove_all(key);
        CPasswordProtector protector(key);
        EXPECT_TRUE(protector.Protect("secret", stored, KeyCreation::WhenMissing))
            << protector.GetError();
    }
    std::string key;
    std::string stored;
};

TEST(PasswordProtectorTest, ProtectedFormHidesThePasswordAndOpensAgain) {
    CPasswordProtector protector;
    // The empty password has to survive the round trip too, and the last value needs its explicit
    // length 3, since the literal alone would end at the NUL.
    const std::vector<std::string> passwords = {"s3cret-Pass", "", std::string(300, 'x'),
                                                std::string("a\0b", 3)};
    for (const auto& password : passwords) {
        std::string stored;
        ASSERT_TRUE(protector.Protect(password, stored, KeyCreation::WhenMissing))
            << protector.GetError();
        EXPECT_TRUE(CPasswordProtector::IsProtected(stored));
        // find("") gives 0 on any string, so the check would fail for the empty password.
        if (!password.empty()) {
            EXPECT_EQ(stored.find(password), std::string::npos);
        }
        std::string plain = "before";
        CPasswordProtector reader; // a later run: the key comes from the file
        ASSERT_TRUE(reader.Unprotect(stored, plain)) << reader.GetError();
        EXPECT_EQ(plain, password);
    }
    std::string first, second;
    // The loop above has already made the key, so Never is enough.
    protector.Protect("same", first, KeyCreation::Never);
    protector.Protect("same", second, KeyCreation::Never);
    EXPECT_NE(first, second); // a fresh nonce every time
}

TEST(PasswordProtectorTest, KeyFileIsPrivateToTheUser) {
    std::string stored;
    ASSERT_TRUE(CPasswordProtector().Protect("x", stored, KeyCreation::WhenMissing));
    struct stat info {};
    ASSERT_EQ(stat((platform::HomeDir() + "/key").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(info.st_size, 32);

    // Private from its creation on, whatever the umask lets through.
    mode_t old = umask(0);
    // With umask 0 no bits are masked off, so the 0600 checked below has to come from the mode the
    // creating code asks for.
    ProtectedSample sample("open-umask-key");
    // Restored before the next ASSERT, which may leave the test early and would keep umask 0 for
    // the rest of the process.
    umask(old);
    ASSERT_EQ(stat(sample.key.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(PasswordProtectorTest, KeyFileOthersCanReachIsRefusedWithTheCommandThatFixesIt) {
    ProtectedSample sample("mode-key");
    const std::string fix = "chmod 600 '" + sample.key + "'";
    // What decides is whether a group or other bit is set: 0640 & 077 is 040, so the key is
    // refused, while 0700 & 077 is 0, so it is used.
    struct Case {
        mode_t mode;
        bool used;
    } cases[] = {{0600, true},  {0400, true},  {0700, true},  {0640, false},
                 {0644, false}, {0604, false}, {0620, false}, {0602, false}};
    for (const auto& c : cases) {
        ASSERT_EQ(chmod(sample.key.c_str(), c.mode), 0);
        CPasswordProtector protector(sample.key);
        std::string plain = "kept";
        EXPECT_EQ(protector.Unprotect(sample.stored, plain), c.used) << std::oct << c.mode;
        EXPECT_EQ(plain, c.used ? "secret" : "kept");
        std::string stored;
        // A key with the wrong mode does not count as missing, so WhenMissing neither replaces it
        // nor protects with it.
        EXPECT_EQ(protector.Protect("y", stored, KeyCreation::WhenMissing), c.used);
        if (!c.used) {
            EXPECT_NE(protector.GetError().find(fix), std::string::npos) << protector.GetError();
        }
        struct stat info {};
        ASSERT_EQ(stat(sample.key.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, c.mode); // refused, never changed behind the user's back
    }
}

TEST(PasswordProtectorTest, KeyOfAnotherUserIsRefused) {
    if (geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    ProtectedSample sample("foreign-key");
    ASSERT_EQ(chown(sample.key.c_str(), 65534, 65534), 0);
    CPasswordProtector protector(sample.key);
    std::string plain = "kept";
    // Root can read the file in spite of its 0600 mode, so the refusal has to come from the owner
    // check, not from a failed open.
    EXPECT_FALSE(protector.Unprotect(sample.stored, plain));
    EXPECT_EQ(plain, "kept");
    EXPECT_NE(protector.GetError().find("'" + sample.key + "' belongs to another user (uid 65534)"),
              std::string::npos)
        << protector.GetError();
}

TEST(PasswordProtectorTest, KeyThatIsNotAPrivateRegularFileIsRefusedAndNotReplaced) {
    ProtectedSample sample("good-key");
    const std::string path = platform::HomeDir() + "/odd-key";
    const std::string nowhere = platform::HomeDir() + "/nowhere";
    struct Case {
        const char* what;
        // Lambdas without captures convert to this plain pointer, so all they need comes in as
        // arguments. A failed ASSERT inside one leaves just the lambda, not the test.
        void (*make)(const std::string& path, const std::string& good, const std::string& nowhere);
        const char* says;
    } cases[] = {
        {"missing", [](auto&, auto&, auto&) {}, "is missing. Put it back"},
        {"link to the good key",
         [](auto& path, auto& good, auto&) { ASSERT_EQ(symlink(good.c_str(), path.c_str()), 0); },
         "is a symbolic link"},
        {"dangling link",
         [](auto& path, auto&, auto& nowhere) {
             ASSERT_EQ(symlink(nowhere.c_str(), path.c_str()), 0);
         },
         "is a symbolic link"},
        {"FIFO", [](auto& path, auto&, auto&) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
         "is not a regular file"},
        {"directory", [](auto& path, auto&, auto&) { fs::create_directory(path); },
         "is not a regular file"},
        {"short",
         [](auto& path, auto&, auto&) {
             // One byte short of a whole 32-byte key. The temporary stream is closed at the end of
             // this statement, and the mode is then set to 0600 so that the length is the only
             // thing wrong.
             std::ofstream(path) << std::string(31, 'k');
             fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
         },
         "is damaged"},
    };
    for (const auto& c : cases) {
        // Removes a link itself and not its target, so the good key survives the link case.
        fs::remove_all(path);
        c.make(path, sample.key, nowhere);
        CPasswordProtector protector(path);
        std::string plain = "kept";
        // Has to return for the FIFO as well: a blocking open for reading would wait for a writer
        // that never comes.
        EXPECT_FALSE(protector.Unprotect(sample.stored, plain)) << c.what;
        EXPECT_EQ(plain, "kept") << c.what;
        EXPECT_NE(protector.GetError().find("'" + path + "' " + c.says), std::string::npos)
            << c.what << ": " << protector.GetError();
        std::string stored;
        EXPECT_FALSE(protector.Protect("y", stored, KeyCreation::Never)) << c.what;
        EXPECT_FALSE(fs::exists(nowhere)) << c.what;
    }
    // Allowed to make a key, it still never writes through a planted link.
    fs::remove_all(path);
    ASSERT_EQ(symlink(nowhere.c_str(), path.c_str()), 0);
    std::string stored;
    EXPECT_FALSE(CPasswordProtector(path).Protect("y", stored, KeyCreation::WhenMissing));
    EXPECT_FALSE(fs::exists(nowhere));
}

TEST(PasswordProtectorTest, PlainValueIsTakenAsItStands) {
    std::string plain;
    ASSERT_TRUE(CPasswordProtector().Unprotect("guest@example.com", plain));
    EXPECT_EQ(plain, "guest@example.com");
}

TEST(PasswordProtectorTest, DamagedOrForeignValuesFailAndLeaveTheOutput) {
    std::string stored;
    ASSERT_TRUE(CPasswordProtector().Protect("secret", stored, KeyCreation::WhenMissing));
    std::string flipped = stored;
    // A character in the middle carries six bits of data (the last ones may be padding).
    char& middle = flipped[flipped.size() / 2];
    // The new character differs in either case: A becomes B, and anything else becomes A.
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
    // Makes the second key file, so that the failure below comes from a usable but wrong key, not
    // from a missing one.
    ASSERT_TRUE(other.Protect("x", mine, KeyCreation::WhenMissing));
    std::string plain = "kept";
    EXPECT_FALSE(other.Unprotect(stored, plain));
    EXPECT_EQ(plain, "kept");
    EXPECT_NE(other.GetError().find("'" + otherKey + "': it was protected with another key"),
              std::string::npos)
        << other.GetError();
}

} // namespace
