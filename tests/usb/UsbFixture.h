#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "EmulatedBus.h"
#include "phonelink/usb/UsbContext.h"

namespace snapwick::test {

inline constexpr const char* kPhoneLocation = "1-4.2";
inline constexpr const char* kPhoneProduct = "Nokia 6230i";
inline constexpr std::uint16_t kPhoneProductId = 0x0400;

// The device path the bus view gives the PhoNet function of the phone at kPhoneLocation.
inline std::string PhonePath(const std::string& location = kPhoneLocation) {
    return "\\\\?\\NMWCD#VID_0421&PID_0400&IF_OTH#" + location +
           ":1.2#{4f919102-4adf-11d5-882d-00b0d02fe381}";
}

struct ProgramRun {
    int status = -1;
    std::string output;
};

// Runs a command line through the shell and collects what it prints on standard output; status is as
// pclose returns it (0 for a clean exit).
inline ProgramRun RunProgram(const std::string& commandLine) {
    FILE* child = popen(commandLine.c_str(), "r");
    if (child == nullptr) {
        return {};
    }
    ProgramRun run;
    std::array<char, 256> chunk{};
    while (std::fgets(chunk.data(), static_cast<int>(chunk.size()), child) != nullptr) {
        run.output += chunk.data();
    }
    run.status = pclose(child);
    return run;
}

// Runs this test binary again as a separate program. It inherits the umockdev preload and UMOCKDEV_DIR, as
// any program started from a test does, and so works on the same emulated bus, served from this process.
inline ProgramRun RunThisProgram(const std::string& arguments) {
    std::array<char, 4096> self{};
    if (readlink("/proc/self/exe", self.data(), self.size() - 1) <= 0) {
        return {};
    }
    return RunProgram(std::string(self.data()) + " " + arguments);
}

// A fresh emulated bus per test. Devices are plugged in before libusb starts, which sees them at once.
class UsbBusTest : public testing::Test {
  protected:
    EmulatedDevice& plugPhone(const PhonetEndpoints& endpoints = {}) {
        bus.addHubs();
        return bus.addServedDevice(kPhoneLocation, 5, NokiaPhoneDescriptors(kPhoneProductId, endpoints),
                                   kPhoneProduct,
                                   {{kPhonetControl, "cdc_phonet"}, {kPhonetData, "cdc_phonet"}});
    }

    std::shared_ptr<UsbContext> usb() {
        if (!context_) {
            context_ = UsbContext::create();
        }
        EXPECT_NE(context_, nullptr) << "libusb does not start on the emulated bus";
        return context_;
    }

    EmulatedBus bus;

  private:
    std::shared_ptr<UsbContext> context_;  // after the bus: libusb stops before the bus goes
};

}  // namespace snapwick::test
