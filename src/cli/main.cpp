// snapwick-cli: the capture without a window, for scripts.
#include <unistd.h>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <QCoreApplication>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "cli/CliCommands.h"
#include "cli/CliOptions.h"
#include "cli/Clipboard.h"
#include "common/Version.h"
#include "export/SafeFile.h"
#include "phonelink/platform/Platform.h"
#include "virtualphone/QtPictureLoader.h"

namespace {

// Ctrl+C, a kill or a closed terminal in the middle of a save leaves no temporary file behind; the program
// then ends as the signal would have ended it.
void removeUnfinishedFileAndEnd(int signal) {
    snapwick::RemoveUnfinishedFile();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void removeUnfinishedFileOnSignals() {
#ifdef SIGHUP
    const int ending[] = {SIGINT, SIGTERM, SIGHUP};
#else
    const int ending[] = {SIGINT, SIGTERM};
#endif
    for (const int signal : ending) {
        // A signal that whoever started the program ignores stays ignored (nohup, a background job).
        if (std::signal(signal, removeUnfinishedFileAndEnd) == SIG_IGN) {
            std::signal(signal, SIG_IGN);
        }
    }
}

int usageError(const std::string& message) {
    snapwick::cli::StartErrorLine(std::cerr) << message << "\n\n" << snapwick::cli::UsageText();
    return snapwick::cli::kExitUsage;
}

// The status of a run whose output could not all be written is a failure too: the rest of standard output
// is written now, and a failure to write it, then or before, is reported. A failure to write standard error
// can only be reported by the status.
int withOutputChecked(int status) {
    using namespace snapwick;
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    const int flushError = errno;
    const bool outputWritten = flushed && std::cout && !std::ferror(stdout);
    if (!outputWritten) {
        cli::StartErrorLine(std::cerr) << "cannot write to standard output";
        if (!flushed) {
            std::cerr << ": " << SystemErrorText(flushError);
        }
        std::cerr << "\n";
    }
    const bool errorsWritten = std::cerr && !std::ferror(stderr);
    return status == cli::kExitOk && !(outputWritten && errorsWritten) ? cli::kExitWriteFailed : status;
}

int run(int argc, char** argv) {
    using namespace snapwick;
    // The arguments stay the bytes they are, so that any file name reaches the file system unchanged.
    std::vector<std::string> args(argv + 1, argv + argc);
    std::optional<VirtualPhoneConfig> virtualPhone;
    std::string error;
    if (!ParseVirtualPhoneOptions(args, virtualPhone, error, LoadPictureWithQt)) {
        // Each says exactly what is wrong with which option or file; the usage would bury it.
        cli::StartErrorLine(std::cerr) << error << "\n";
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
        case cli::Command::Record:
            break;
    }

    const auto phones = MakePlatformPhoneSystem();
    if (virtualPhone) {
        AddVirtualPhone(*phones, *virtualPhone);
    }
    if (options->command == cli::Command::List) {
        return cli::RunList(*phones, std::cout, std::cerr);
    }
    if (options->command == cli::Command::Record) {
        return cli::RunRecord(*phones, *options, std::cout, std::cerr, isatty(STDERR_FILENO) != 0);
    }
    return cli::RunCapture(*phones, *options, std::cout, std::cerr, isatty(STDERR_FILENO) != 0);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace snapwick;
    // The process that serves a --clipboard picture after the run ends makes an application object of its
    // own.
#ifdef _WIN32
    // Pictures written to standard output are bytes, not text whose line ends the C library would widen.
    _setmode(_fileno(stdout), _O_BINARY);
#else
    if (argc == 2 && argv[1] == cli::kKeepClipboardArgument) {
        return cli::KeepClipboard(argc, argv);
    }
#endif
    // The text the program prints (the help, a long list) goes out in one piece at the end, so that a
    // failure to write it is met there, with its cause, and not in a write along the way.
    static char outputBuffer[1 << 16];
    std::setvbuf(stdout, outputBuffer, isatty(STDOUT_FILENO) != 0 ? _IOLBF : _IOFBF, sizeof outputBuffer);
    // Picture loading for the virtual phone finds Qt's image format plugins through the application object.
    const QCoreApplication application(argc, argv);
    removeUnfinishedFileOnSignals();
#ifdef SIGPIPE
    // A reader that goes away (| head -c 10) makes a write to standard output fail, which is reported with
    // its status, instead of ending the program without a word.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    return withOutputChecked(run(argc, argv));
}
