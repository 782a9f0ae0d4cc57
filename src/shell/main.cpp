#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "phonelink/DeviceChannel.h"
#include "phonelink/PhoneSystem.h"
#include "shell/SnapwickApplication.h"
#include "shell/VirtualPhoneOptions.h"
#include "shell/uMain.h"
#include "shell/uSplash.h"

namespace {

constexpr int kUsageError = 2;

// Only the virtual phone's options are taken; anything else is refused. The arguments are read as the bytes
// given, after Qt took its own, so that a file name need not be valid text in any encoding.
bool readCommandLine(int argc, char** argv, std::optional<snapwick::VirtualPhoneConfig>& virtualPhone) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    if (ParseVirtualPhoneOptions(args, virtualPhone, error) && args.empty()) {
        return true;
    }
    if (error.empty()) {
        error = "unknown option \"" + args.front() + "\"";
    }
    std::fprintf(stderr, "snapwick: %s\n", error.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    snapwick::SnapwickApplication app(argc, argv);
    std::optional<snapwick::VirtualPhoneConfig> virtualPhone;
    if (!readCommandLine(argc, argv, virtualPhone)) {
        return kUsageError;
    }

    const std::unique_ptr<snapwick::PhoneSystem> phones = snapwick::PhoneSystem::forPlatform();
    if (virtualPhone) {
        phones->addVirtualPhone(*virtualPhone);
    }
    snapwick::DeviceChannel channel(
        phones->driver(),
        snapwick::ChannelHooks{[] { QCoreApplication::processEvents(); },
                               [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }});

    const bool endRequestedDuringSplash = snapwick::RunSplash();
    snapwick::TMain window(snapwick::MainWindowServices{
        phones->registry(), channel, snapwick::ShowOwnerlessMessage, [] { QCoreApplication::quit(); }});
    window.show();
    if (endRequestedDuringSplash) {
        return 0;
    }
    return app.exec();
}
