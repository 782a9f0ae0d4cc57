#include <fcntl.h>
#include <gmock/gmock.h>
#include <linux/ioctl.h>
#include <linux/usbdevice_fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <functional>
#include <numeric>

#include "UsbFixture.h"
#include "phonelink/DeviceChannel.h"
#include "phonelink/usb/UsbDeviceDriver.h"

namespace snapwick::test {
namespace {

using testing::ElementsAre;
using Bytes = std::vector<std::uint8_t>;

constexpr std::chrono::milliseconds kShortTimeout{100};

class UsbDriverTest : public UsbBusTest {
  protected:
    UsbDeviceDriver& driver() {
        if (!driver_) {
            driver_ = std::make_unique<UsbDeviceDriver>(usb(), kShortTimeout);
        }
        return *driver_;
    }

    bool write(Handle handle, const Bytes& frame) {
        std::int32_t written = 0;
        return driver().write(handle, frame.data(), static_cast<std::int32_t>(frame.size()), written) &&
               written == static_cast<std::int32_t>(frame.size());
    }

    std::optional<Bytes> read(Handle handle, std::int32_t count = kMaxReadSize) {
        Bytes buffer(kMaxReadSize);
        std::int32_t received = 0;
        if (!driver().read(handle, buffer.data(), count, received)) {
            return std::nullopt;
        }
        buffer.resize(static_cast<std::size_t>(received));
        return buffer;
    }

  private:
    std::unique_ptr<UsbDeviceDriver> driver_;
};

TEST_F(UsbDriverTest, OpenTakesThePhonetPairFromTheKernelDriverAndCloseGivesItBack) {
    EmulatedDevice& phone = plugPhone();

    const Handle handle = driver().open(PhonePath());
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    EXPECT_THAT(phone.requests(),
                ElementsAre("DISCONNECT_CLAIM 2", "DISCONNECT_CLAIM 3", "SETINTERFACE 3 1"));
    EXPECT_EQ(phone.driverOf(kPhonetControl), "usbfs");
    EXPECT_EQ(phone.settingOf(kPhonetData), 1);

    driver().close(handle);
    EXPECT_THAT(phone.requests(),
                ElementsAre("DISCONNECT_CLAIM 2", "DISCONNECT_CLAIM 3", "SETINTERFACE 3 1",
                            "SETINTERFACE 3 0", "RELEASE 3", "CONNECT 3", "RELEASE 2", "CONNECT 2"));
    EXPECT_EQ(phone.driverOf(kPhonetControl), "cdc_phonet");
    EXPECT_EQ(phone.driverOf(kPhonetData), "cdc_phonet");
    EXPECT_EQ(phone.settingOf(kPhonetData), 0);
}

}  // namespace
}  // namespace snapwick::test
