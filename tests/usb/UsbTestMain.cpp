// The USB tests run against umockdev's emulated bus, which needs its preload library in the process before
// anything touches /dev or /sys: the binary starts itself again with it.
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "PictureCheck.h"
#include "phonelink/Connect.h"
#include "phonelink/PhoneSystem.h"
#include "phonelink/platform/Platform.h"
#include "phonelink/usb/UsbDeviceDriver.h"

namespace {

constexpr const char* kPreloadedMark = "SNAPWICK_UMOCKDEV_PRELOADED";

[[noreturn]] void restartWithPreload(char** argv) {
    std::string preload = "libumockdev-preload.so.0";
#ifdef SNAPWICK_ASAN_RUNTIME
    // The sanitizer's runtime insists on being the first library loaded.
    preload = std::string(SNAPWICK_ASAN_RUNTIME) + ":" + preload;
#endif
    if (const char* existing = std::getenv("LD_PRELOAD"); existing != nullptr && *existing != '\0') {
        preload += std::string(":") + existing;
    }
    setenv("LD_PRELOAD", preload.c_str(), 1);
    setenv(kPreloadedMark, "1", 1);
    // The testbeds go into the build tree, not into a shared /tmp.
    mkdir(SNAPWICK_USB_TEST_TMPDIR, 0755);
    setenv("TMPDIR", SNAPWICK_USB_TEST_TMPDIR, 1);
    execv("/proc/self/exe", argv);
    std::perror("cannot restart the test under umockdev");
    std::exit(2);
}

// Run as another program would: prints what UsbAccessProblem says about a path, as an unprivileged user
// when started as root, so that the device node's permissions apply.
int reportAccessProblem(const char* devicePath) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) {
        std::perror("cannot drop privileges");
        return 2;
    }
    std::cout << snapwick::UsbAccessProblem(devicePath) << std::flush;
    return 0;
}

// Run as another program would: connects through the platform layer, dumps the phone's display once and
// prints the picture's digest.
int dumpAsAnotherProgram() {
    using namespace snapwick;
    const auto system = MakePlatformPhoneSystem();
    DeviceChannel channel(system->driver(), ChannelHooks{[] {}, [](int) {}});
    if (!ConnectPhone(channel, system->registry(), std::string(kPhoneMask))) {
        std::cout << "no phone" << std::flush;
        return 1;
    }
    test::PictureView view;
    std::unique_ptr<Bitmap> bitmap;
    ScreenDump(channel).DisplayReadClick(view, false, bitmap);
    std::cout << (view.shown ? test::PictureDigest(*view.shown) : "no picture") << std::flush;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (std::getenv(kPreloadedMark) == nullptr) {
        restartWithPreload(argv);
    }
    if (argc == 3 && std::strcmp(argv[1], "--access-problem-as-nobody") == 0) {
        return reportAccessProblem(argv[2]);
    }
    if (argc == 2 && std::strcmp(argv[1], "--dump-as-another-program") == 0) {
        return dumpAsAnotherProgram();
    }
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
