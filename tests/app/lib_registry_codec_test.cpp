// Stored real numbers: written and read in the C locale whatever the process's locale is,
// with what earlier builds wrote still read.
#include "app/lib_registry_codec.h"

#include "platform/base/error.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>

namespace {

using lib_registry::DecodeReal;
using lib_registry::EncodeReal;

/// Switches the process to a locale with a decimal comma, as the desktop program does for a
/// German user; the previous locale comes back at the end.
class CommaLocale {
  public:
    CommaLocale() {
        const char* previous = std::setlocale(LC_NUMERIC, nullptr);
        restore = previous ? previous : "C";
        active =
            std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "de_DE.utf8");
    }
    ~CommaLocale() { std::setlocale(LC_NUMERIC, restore.c_str()); }
    bool active = false;

  private:
    std::string restore;
};

void ExpectReadsEveryForm() {
    const struct {
        const char* text;
        double value;
    } good[] = {
        {"12.345000", 12.345},
        {"12,345000", 12.345},
        {"  +1.5", 1.5},
        {"-0.250000", -0.25},
        {"3", 3.0},
        {"7.5 s", 7.5},
        {"1e3", 1000.0},
        {"-2,5", -2.5},
    };
    for (const auto& c : good) {
        double value = -1;
        EXPECT_EQ(DecodeReal(c.text, value), platform::ERROR_SUCCESS) << c.text;
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
    for (const char* bad : {"", "abc", ",5", "+-1", "1e999"}) {
        double value = -1;
        EXPECT_EQ(DecodeReal(bad, value), platform::ERROR_INVALID_DATA) << bad;
        EXPECT_EQ(value, -1) << bad;
    }
}

TEST(LibRegistryCodec, RealsAreWrittenAndReadInTheCLocale) {
    EXPECT_EQ(EncodeReal(12.345), "12.345000");
    EXPECT_EQ(EncodeReal(-0.0625), "-0.062500");
    EXPECT_EQ(EncodeReal(0), "0.000000");
    ExpectReadsEveryForm();
}

TEST(LibRegistryCodec, RealsKeepTheirPointUnderACommaLocale) {
    CommaLocale locale;
    if (!locale.active)
        GTEST_SKIP() << "no comma-decimal locale here (generate one: localedef -i de_DE -f UTF-8 "
                        "de_DE.UTF-8)";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    ASSERT_STREQ(probe, "1,5") << "the locale does not write a decimal comma";
    EXPECT_EQ(EncodeReal(12.345), "12.345000");
    ExpectReadsEveryForm();
}

} // namespace
