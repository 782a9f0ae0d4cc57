// snapwick-cli: the capture without a window, for scripts.
#include <unistd.h>

#include <QCoreApplication>
#include <QStringList>
#include <iostream>

#include "cli/CliCommands.h"
#include "cli/CliOptions.h"
#include "shell/VirtualPhoneOptions.h"

namespace {

std::vector<std::string> toStrings(const QStringList& list) {
    std::vector<std::string> result;
    for (const QString& item : list) {
        result.push_back(item.toStdString());
    }
    return result;
}

int usageError(const std::string& message) {
    std::cerr << "snapwick-cli: " << message << "\n\n" << snapwick::cli::UsageText();
    return snapwick::cli::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace snapwick;
    // Picture loading for the virtual phone finds Qt's image format plugins through the application object.
    const QCoreApplication application(argc, argv);
    QStringList args;
    for (int i = 1; i < argc; ++i) {
        args << QString::fromLocal8Bit(argv[i]);
    }
    std::optional<VirtualPhoneConfig> virtualPhone;
    QString virtualError;
    if (!ParseVirtualPhoneOptions(args, virtualPhone, virtualError)) {
        return usageError(virtualError.toStdString());
    }
    std::string error;
    const auto options = cli::ParseCliOptions(toStrings(args), error);
    if (!options) {
        return usageError(error);
    }
    switch (options->command) {
        case cli::Command::Help:
            std::cout << cli::UsageText();
            return cli::kExitOk;
        case cli::Command::Version:
            std::cout << "snapwick-cli " << SNAPWICK_VERSION << "\n";
            return cli::kExitOk;
        case cli::Command::List:
        case cli::Command::Capture:
            break;
    }

    const auto phones = PhoneSystem::forPlatform();
    if (virtualPhone) {
        phones->addVirtualPhone(*virtualPhone);
    }
    if (options->command == cli::Command::List) {
        return cli::RunList(*phones, std::cout, std::cerr);
    }
    return cli::RunCapture(*phones, *options, std::cout, std::cerr, isatty(STDERR_FILENO) != 0);
}
