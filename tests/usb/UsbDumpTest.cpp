#include <gmock/gmock.h>

#include "PictureCheck.h"
#include "UsbFixture.h"
#include "capture/Frames.h"
#include "capture/ScreenDump.h"
#include "common/Errors.h"
#include "phonelink/Connect.h"
#include "phonelink/DeviceEnumeration.h"
#include "phonelink/PhoneSystem.h"
#include "phonelink/platform/Platform.h"

namespace snapwick::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The program's own way to the phone: the platform's registry and driver, the channel, connect and dump.
class UsbDumpTest : public UsbBusTest {
  protected:
    void connect() {
        system_ = MakePlatformPhoneSystem();
        channel_ = std::make_unique<DeviceChannel>(system_->driver(), ChannelHooks{[] {}, [](int) {}});
        ASSERT_TRUE(ConnectPhone(*channel_, system_->registry(), std::string(kPhoneMask)));
    }

    DumpOutcome dump(bool javaMode) {
        ScreenDump screenDump(*channel_);
        return screenDump.DisplayReadClick(view_, javaMode, bitmap_);
    }

    std::unique_ptr<PhoneSystem> system_;
    std::unique_ptr<DeviceChannel> channel_;
    PictureView view_;
    std::unique_ptr<Bitmap> bitmap_;
};

struct DumpCase {
    const char* name;
    std::uint8_t formatCode;
    int width;
    int height;
    bool javaMode;
};

void PrintTo(const DumpCase& c, std::ostream* out) {
    *out << c.name;
}

class UsbPictureTest : public UsbDumpTest, public testing::WithParamInterface<DumpCase> {};

TEST_P(UsbPictureTest, TheWholePictureArrivesOverTheBus) {
    const DumpCase& c = GetParam();
    EmulatedDevice& phone = plugPhone({0x8C, 0x0B, 512});
    VirtualPhoneConfig config;
    config.width = c.width;
    config.height = c.height;
    config.formatCode = c.formatCode;
    phone.connectPhone(config);

    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_EQ(dump(c.javaMode), DumpOutcome::Completed);

    ASSERT_TRUE(view_.shown);
    EXPECT_EQ(PictureDigest(*view_.shown), PictureDigest(phone.phonePicture()));

    std::vector<Bytes> frames;
    if (c.javaMode) {
        for (const KeyFrame& key : {ExitKeyPress, ExitKeyRelease, CancelKeyPress, CancelKeyRelease}) {
            frames.emplace_back(key.begin(), key.end());
        }
    }
    frames.emplace_back(DisplayInfoRequest.begin(), DisplayInfoRequest.end());
    frames.emplace_back(DisplayDumpRequest.begin(), DisplayDumpRequest.end());
    EXPECT_EQ(phone.framesSeenByPhone(), frames);

    channel_->CloseDevice();
    EXPECT_EQ(phone.driverOf(kPhonetControl), "cdc_phonet");
}

INSTANTIATE_TEST_SUITE_P(PixelFormats, UsbPictureTest,
                         testing::Values(DumpCase{"Rgb565", kFormatRgb565, 128, 160, false},
                                         DumpCase{"Rgb32JavaMode", kFormatRgb32, 96, 65, true}),
                         [](const testing::TestParamInfo<DumpCase>& row) { return row.param.name; });

TEST_F(UsbDumpTest, AnotherProgramDumpsThroughThePlatformLayer) {
    EmulatedDevice& phone = plugPhone();
    phone.connectPhone(VirtualPhoneConfig{});

    const ProgramRun run = RunThisProgram("--dump-as-another-program");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, PictureDigest(phone.phonePicture()));
}

TEST_F(UsbDumpTest, EnumerationFindsThePhoneUnderItsProductName) {
    plugPhone();
    const auto system = MakePlatformPhoneSystem();
    std::int32_t count = 0;
    ADeviceNames devices;
    EnumerateDevices(system->registry(), std::string(kPhoneEnumerator), count, devices);
    const auto phonet = std::find_if(devices.begin(), devices.end(),
                                     [](const TDeviceEntry& e) { return e.DevicePath.str() == PhonePath(); });
    ASSERT_NE(phonet, devices.end());
    EXPECT_EQ(phonet->Description.str(), kPhoneProduct);
}

TEST_F(UsbDumpTest, UnpluggingInTheMiddleEndsTheDumpWithAReadError) {
    EmulatedDevice& phone = plugPhone();
    phone.connectPhone(VirtualPhoneConfig{});
    phone.unplugAfterReads(10);  // the geometry reply and nine chunks
    ASSERT_NO_FATAL_FAILURE(connect());

    EXPECT_THROW(dump(false), EReadError);
    EXPECT_FALSE(view_.shown);
    EXPECT_EQ(channel_->WriteDevice(DisplayInfoRequest.data(), DisplayInfoRequest.size()), 0);
    EXPECT_FALSE(channel_->ReadDevice(kMaxReadSize));

    bus.remove(kPhoneLocation);
    EXPECT_FALSE(ConnectPhone(*channel_, system_->registry(), std::string(kPhoneMask)));
    EXPECT_FALSE(channel_->isOpen());
}

}  // namespace
}  // namespace snapwick::test
