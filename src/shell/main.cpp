#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <thread>

#include "phonelink/DeviceChannel.h"
#include "phonelink/PhoneSystem.h"
#include "shell/SnapwickApplication.h"
#include "shell/VirtualPhoneOptions.h"
#include "shell/uMain.h"
#include "shell/uSplash.h"

namespace {

constexpr int kUsageError = 2;

// Only the virtual phone's options are taken; anything else is refused.
bool readCommandLine(std::optional<snapwick::VirtualPhoneConfig>& virtualPhone) {
    QStringList args = QCoreApplication::arguments().mid(1);
    QString error;
    if (ParseVirtualPhoneOptions(args, virtualPhone, error) && args.isEmpty()) {
        return true;
    }
    if (error.isEmpty()) {
        error = QStringLiteral("unknown option \"%1\"").arg(args.first());
    }
    std::fprintf(stderr, "snapwick: %s\n", qPrintable(error));
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    snapwick::SnapwickApplication app(argc, argv);
    std::optional<snapwick::VirtualPhoneConfig> virtualPhone;
    if (!readCommandLine(virtualPhone)) {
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
