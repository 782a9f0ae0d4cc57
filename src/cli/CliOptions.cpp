#include "cli/CliOptions.h"

#include <algorithm>

#include "common/CommandLine.h"
#include "virtualphone/VirtualPhoneOptions.h"

namespace snapwick::cli {

namespace {

std::string lowerAscii(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

std::optional<SavedKind> kindForName(const std::string& name) {
    const std::string lower = lowerAscii(name);
    if (lower == "bmp") {
        return SavedKind::Bmp;
    }
    if (lower == "jpg" || lower == "jpeg") {
        return SavedKind::Jpeg;
    }
    if (lower == "png") {
        return SavedKind::Png;
    }
    return std::nullopt;
}

// The extension of the file's own name, without its dot.
std::string extensionOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return {};
    }
    return path.substr(dot + 1);
}

}  // namespace

std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args, std::string& error) {
    CliOptions options;
    std::optional<Command> command;
    std::optional<std::string> format;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            options.command = Command::Help;
            return options;
        }
        if (arg == "--version") {
            options.command = Command::Version;
            return options;
        }
        OptionMatch match = TakeSingleValue(args, i, {"-o", "--output"}, options.output, error);
        if (match == OptionMatch::Other) {
            match = TakeSingleValue(args, i, {"--format"}, format, error);
        }
        if (match == OptionMatch::Refused) {
            return std::nullopt;
        }
        if (match == OptionMatch::Taken) {
            continue;
        }
        if (arg == "--java") {
            options.javaMode = true;
        } else if (!command && (arg == "list" || arg == "capture")) {
            command = arg == "list" ? Command::List : Command::Capture;
        } else {
            error = "unexpected argument '" + arg + "'";
            return std::nullopt;
        }
    }
    if (!command) {
        error = "no command given";
        return std::nullopt;
    }
    if (options.output && options.output->empty()) {
        error = "the output file name is empty";
        return std::nullopt;
    }
    if (format) {
        options.format = kindForName(*format);
        if (!options.format) {
            error = "unknown format '" + *format + "' (use bmp, jpg or png)";
            return std::nullopt;
        }
    }
    const bool captureOptions = options.output || options.format || options.javaMode;
    if (*command == Command::List && captureOptions) {
        error = "-o, --format and --java go with capture";
        return std::nullopt;
    }
    options.command = *command;
    return options;
}

SavedKind ChooseFormat(const CliOptions& options) {
    if (options.format) {
        return *options.format;
    }
    if (options.output && *options.output != "-") {
        if (const auto kind = kindForName(extensionOf(*options.output))) {
            return *kind;
        }
    }
    return SavedKind::Png;
}

std::string UsageText() {
    std::string text =
        "Usage: snapwick-cli list [--virtual-phone ...]\n"
        "  or:  snapwick-cli capture [-o FILE] [--format bmp|jpg|png] [--java] [--virtual-phone ...]\n"
        "\n"
        "Captures the display of a Nokia Series 40 phone attached by USB.\n"
        "\n"
        "Commands:\n"
        "  list                     list the phone driver's devices: description, device path, and\n"
        "                           whether the path is a phone's frame channel\n"
        "  capture                  connect, take one picture of the display, save it, disconnect\n"
        "\n"
        "Capture options:\n"
        "  -o, --output FILE        the file to write; - writes the picture to standard output.\n"
        "                           Without it: snapwick-YYYYMMDD-HHMMSS.EXT in the current folder,\n"
        "                           never overwriting (-1, -2 ... are added)\n"
        "  --format bmp|jpg|png     the file type; else the output's extension decides, else PNG\n"
        "  --java                   send the exit and cancel keys first, for screens of Java "
        "applications\n"
        "\n";
    text += kVirtualPhoneUsage;
    text +=
        "\n"
        "  -h, --help               show this help\n"
        "  --version                show the version\n"
        "\n"
        "Exit status: 0 done, 1 no phone found or the connection failed, 2 wrong usage or an\n"
        "unreadable --virtual-picture, 3 the capture failed or was stopped with Ctrl+C, 4 the file could\n"
        "not be written.\n";
    return text;
}

}  // namespace snapwick::cli
