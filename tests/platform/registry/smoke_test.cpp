/*
 * Checks that a key can be created without the registry fixture.
 */
#include "platform/registry/registry.h"

#include <gtest/gtest.h>

TEST(RegistrySmoke, Opens) {
    platform::HKEY key = 0;
    EXPECT_EQ(platform::RegCreateKey(platform::HKEY_CURRENT_USER, "A", &key), 0u);
}
