// The start-up pictures drawn at build time and used in place.
#include "tests/ui/ui_test_support.h"

#include "ui/startup/art_image.h"
#include "ui/startup/icons.h"

#include <QColor>

namespace tw::test {
namespace {

TEST(ArtImage, TheBuiltPicturesAreThereAtTheirSizes) {
    EnsureApplication();
    const QImage splash = ArtImage(":/art/splash.argb", true);
    ASSERT_FALSE(splash.isNull());
    EXPECT_EQ(splash.size(), QSize(420, 220));
    EXPECT_EQ(splash.format(), QImage::Format_RGB32);
    const QImage icon = ArtImage(":/art/tarnwick-48.argb");
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.size(), QSize(48, 48));
    EXPECT_EQ(qAlpha(icon.pixel(24, 24)), 255) << "the middle of the icon is drawn";
    EXPECT_EQ(qAlpha(icon.pixel(0, 0)), 0) << "its corner stays transparent";
    EXPECT_EQ(ProductIcon().availableSizes().size(), 6);
    EXPECT_EQ(PausedIcon().availableSizes().size(), 6);
}

TEST(ArtImage, WhatIsNotSuchAPictureGivesANullImage) {
    EnsureApplication();
    EXPECT_TRUE(ArtImage(":/art/none.argb").isNull());
    EXPECT_TRUE(ArtImage(":/icons/tarnwick.svg").isNull()) << "compressed, or no header";
    EXPECT_TRUE(ArtImage(":/art/splash@2x.png").isNull()) << "a PNG, not raw pixels";
}

} // namespace
} // namespace tw::test
