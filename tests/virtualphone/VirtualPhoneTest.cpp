#include "virtualphone/VirtualPhone.h"

#include <gtest/gtest.h>

namespace snapwick {
namespace {

TEST(TestPictureTest, CornersShowFlipsAndBarsShowChannelSwaps) {
    const RgbPicture picture = MakeTestPicture(240, 320);
    const Bitmap::Rgb white{255, 255, 255};
    // The white mark sits in the top-left corner only.
    EXPECT_EQ(picture.at(10, 10), white);
    EXPECT_NE(picture.at(229, 10), white);
    EXPECT_NE(picture.at(10, 309), white);
    EXPECT_NE(picture.at(229, 309), white);
    // A white border all round.
    EXPECT_EQ(picture.at(0, 200), white);
    EXPECT_EQ(picture.at(239, 200), white);
    EXPECT_EQ(picture.at(120, 319), white);
    // Pure red and pure blue bars tell the channels apart.
    EXPECT_EQ(picture.at(5 * 30 + 15, 100), (Bitmap::Rgb{255, 0, 0}));
    EXPECT_EQ(picture.at(6 * 30 + 15, 100), (Bitmap::Rgb{0, 0, 255}));
    // The gradients rise from left to right.
    EXPECT_LT(picture.at(20, 180).red, picture.at(200, 180).red);
}

TEST(VirtualPhoneTest, OpensOnlyItsOwnPathAndOnlyOnce) {
    VirtualPhone phone;
    EXPECT_EQ(phone.open("\\\\?\\somewhere else"), INVALID_HANDLE_VALUE);
    const Handle handle = phone.open(VirtualPhone::devicePath());
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(phone.open(VirtualPhone::devicePath()), INVALID_HANDLE_VALUE) << "held exclusively";
    phone.close(handle);
    EXPECT_NE(phone.open(VirtualPhone::devicePath()), INVALID_HANDLE_VALUE);
}

TEST(VirtualPhoneTest, Format13PictureHoldsWhatA565DisplayCan) {
    VirtualPhoneConfig config;
    config.formatCode = 13;
    const VirtualPhone phone(config);
    for (const Bitmap::Rgb& c : phone.picture().pixels) {
        ASSERT_EQ(c.red & 7, c.red >> 5) << "red widened from 5 bits";
        ASSERT_EQ(c.green & 3, c.green >> 6) << "green widened from 6 bits";
    }
}

}  // namespace
}  // namespace snapwick
