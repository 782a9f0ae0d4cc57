#include <gmock/gmock.h>

#include <chrono>
#include <thread>
#include <utility>

#include "UsbFixture.h"
#include "phonelink/Connect.h"
#include "phonelink/DeviceEnumeration.h"
#include "phonelink/Mask.h"
#include "phonelink/usb/UsbDeviceDriver.h"
#include "phonelink/usb/UsbRegistry.h"

namespace snapwick::test {
namespace {

using testing::ElementsAre;
using testing::UnorderedElementsAreArray;
using Entry = std::pair<std::string, std::string>;  // description, device path

const std::string kEnumerator(kPhoneEnumerator);
const std::string kEnumeratorKey = "SYSTEM\\CurrentControlSet\\Enum\\NMWCD";

std::string pathOf(const std::string& deviceKey, const std::string& interface) {
    return "\\\\?\\NMWCD#" + deviceKey + "#" + interface + "#{4f919102-4adf-11d5-882d-00b0d02fe381}";
}

std::vector<Entry> enumerate(RegistryApi& registry) {
    std::int32_t count = -1;
    ADeviceNames devices;
    EnumerateDevices(registry, kEnumerator, count, devices);
    EXPECT_EQ(count, static_cast<std::int32_t>(devices.size()));
    std::vector<Entry> entries;
    for (const TDeviceEntry& device : devices) {
        entries.emplace_back(device.Description.str(), device.DevicePath.str());
    }
    return entries;
}

// A value of a key below the enumerator, read as the registry holds it.
std::optional<std::string> rawValue(RegistryApi& registry, const std::string& key, const std::string& name) {
    const auto opened = registry.openKey(kLocalMachine, kEnumeratorKey + "\\" + key, reg::KEY_READ);
    if (!opened) {
        return std::nullopt;
    }
    std::optional<std::string> text;
    if (const auto info = registry.queryValueInfo(*opened, name)) {
        std::uint32_t type = reg::REG_NONE;
        const auto data = registry.queryValueData(*opened, name, info->size, type);
        if (data && type == reg::REG_SZ) {
            text = std::string(data->begin(), data->end());
        }
    }
    registry.closeKey(*opened);
    return text;
}

class UsbRegistryTest : public UsbBusTest {
  protected:
    // Next to the phone: a Nokia device that only offers mass storage and has no product string, and another
    // maker's device laid out exactly like the phone.
    void plugNeighbours() {
        Descriptors storage(0x0421, 0x0500);
        storage.interface(0, 0, 0x08, 0x06).bulk(0x81, 512).bulk(0x02, 512);
        bus.addDevice("1-4.3", 6, storage);
        bus.addDevice("1-1", 3, otherMaker(), "Not a phone");
    }

    static Descriptors otherMaker() {
        Descriptors other(0x1234, 0x0400);
        other.interface(0, 0, 0x02, 0xFE).cdcUnion(0, 1);
        other.interface(1, 0, 0x0A, 0x00);
        other.interface(1, 1, 0x0A, 0x00).bulk(0x81, 64).bulk(0x02, 64);
        return other;
    }
};

TEST_F(UsbRegistryTest, EveryFunctionOfEveryNokiaDeviceIsListedAsTheMakersDriverListsIt) {
    plugPhone();
    plugNeighbours();
    UsbRegistry registry(usb());

    const std::string phone = "VID_0421&PID_0400&IF_";
    const std::vector<Entry> expected = {
        {kPhoneProduct, pathOf(phone + "MDM", "1-4.2:1.0")},
        {kPhoneProduct, pathOf(phone + "OTH", "1-4.2:1.2")},
        {kPhoneProduct, pathOf(phone + "04", "1-4.2:1.4")},
        {kPhoneProduct, pathOf(phone + "MSD", "1-4.2:1.5")},
        {"Unknown", pathOf("VID_0421&PID_0500&IF_MSD", "1-4.3:1.0")},
    };
    const std::vector<Entry> entries = enumerate(registry);
    EXPECT_THAT(entries, UnorderedElementsAreArray(expected));

    std::vector<std::string> phonet;
    for (const Entry& entry : entries) {
        if (MatchesMask(entry.second, std::string(kPhoneMask))) {
            phonet.push_back(entry.second);
        }
    }
    EXPECT_THAT(phonet, ElementsAre(PhonePath()));
}

TEST_F(UsbRegistryTest, InstancesCarryTheValuesTheMakersDriverWrites) {
    plugPhone();
    plugNeighbours();
    UsbRegistry registry(usb());
    EXPECT_THAT(enumerate(registry), testing::SizeIs(5));

    const std::string phonet = "VID_0421&PID_0400&IF_OTH\\1-4.2";
    EXPECT_EQ(rawValue(registry, phonet, "DeviceDesc"), std::string(kPhoneProduct) + '\0');
    EXPECT_EQ(rawValue(registry, phonet, "SymbolicName"),
              "\\??\\NMWCD#VID_0421&PID_0400&IF_OTH#1-4.2:1.2#{4f919102-4adf-11d5-882d-00b0d02fe381}" +
                  std::string(1, '\0'));
    EXPECT_EQ(rawValue(registry, "VID_0421&PID_0500&IF_MSD\\1-4.3", "DeviceDesc"), std::nullopt);
}

TEST_F(UsbRegistryTest, EachEnumerationScansTheBusAfresh) {
    plugPhone();
    UsbRegistry registry(usb());
    ASSERT_THAT(enumerate(registry), testing::SizeIs(4));
    const auto heldKey =
        registry.openKey(kLocalMachine, kEnumeratorKey + "\\VID_0421&PID_0400&IF_OTH", reg::KEY_READ);
    ASSERT_TRUE(heldKey);

    bus.remove(kPhoneLocation);
    // libusb learns of the removal from the hot-plug event, which arrives on its own thread.
    std::vector<Entry> entries = enumerate(registry);
    for (int attempt = 0; attempt < 500 && !entries.empty(); ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        entries = enumerate(registry);
    }
    EXPECT_THAT(entries, testing::IsEmpty());
    // A key opened before the scan still shows what it was opened on.
    EXPECT_THAT(registry.subKeyNames(*heldKey), testing::Optional(ElementsAre(kPhoneLocation)));
    registry.closeKey(*heldKey);
}

TEST_F(UsbRegistryTest, WithoutLibusbTheBusIsEmptyAndNothingOpens) {
    plugPhone();
    UsbRegistry registry(nullptr);
    UsbDeviceDriver driver(nullptr);
    EXPECT_THAT(enumerate(registry), testing::IsEmpty());
    EXPECT_EQ(driver.open(PhonePath()), INVALID_HANDLE_VALUE);
}

}  // namespace
}  // namespace snapwick::test
