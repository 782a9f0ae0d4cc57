// snapwick-cli: the capture without a window, for scripts.
#include <unistd.h>

#include <QCoreApplication>
#include <iostream>
#include <string>
#include <vector>

#include "cli/CliCommands.h"
#include "cli/CliOptions.h"
#include "cli/Clipboard.h"
#include "common/Version.h"
#include "phonelink/platform/Platform.h"
#include "virtualphone/QtPictureLoader.h"

namespace {

int usageError(const std::string& message) {
    std::cerr << "snapwick-cli: " << message << "\n\n" << snapwick::cli::UsageText();
    return snapwick::cli::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace snapwick;
    if (argc == 2 && argv[1] == cli::kKeepClipboardArgument) {
        return cli::KeepClipboard(argc, argv);
    }
    // Picture loading for the virtual phone finds Qt's image format plugins through the application object.
    const QCoreApplication application(argc, argv);
    // The arguments stay the bytes they are, so that any file name reaches the file system unchanged.
    std::vector<std::string> args(argv + 1, argv + argc);
    std::optional<VirtualPhoneConfig> virtualPhone;
    std::string error;
    if (!ParseVirtualPhoneOptions(args, virtualPhone, error, LoadPictureWithQt)) {
        // Each says exactly what is wrong with which option or file; the usage would bury it.
        std::cerr << "snapwick-cli: " << error << "\n";
        return cli::kExitUsage;
    }
    const auto options = cli::ParseCliOptions(args, error);
    if (!options) {
        return usageError(error);
    }
    switch (options->command) {
        case cli::Command::Help:
            std::cout << cli::UsageText();
            return cli::kExitOk;
        case cli::Command::Version:
            std::cout << "snapwick-cli " << kSnapwickVersion << "\n";
            return cli::kExitOk;
        case cli::Command::List:
        case cli::Command::Capture:
            break;
    }

    const auto phones = MakePlatformPhoneSystem();
    if (virtualPhone) {
        AddVirtualPhone(*phones, *virtualPhone);
    }
    if (options->command == cli::Command::List) {
        return cli::RunList(*phones, std::cout, std::cerr);
    }
    return cli::RunCapture(*phones, *options, std::cout, std::cerr, isatty(STDERR_FILENO) != 0);
}
