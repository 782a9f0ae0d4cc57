#include "cli/CliOptions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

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

// The values of record's options, in place of their text; false with an error for a value out of range.
bool readRecordLimits(const std::optional<std::string>& seconds, const std::optional<std::string>& frames,
                      CliOptions& options, std::string& error) {
    constexpr double kMostSeconds = 366.0 * 24 * 60 * 60;
    constexpr long kMostFrames = 100'000'000;
    if (seconds) {
        char* end = nullptr;
        const double value = std::strtod(seconds->c_str(), &end);
        if (seconds->empty() || *end != '\0' || !std::isfinite(value) || value <= 0 || value > kMostSeconds) {
            error = "--seconds wants a number of seconds above 0, not '" + *seconds + "'";
            return false;
        }
        options.seconds = value;
    }
    if (frames) {
        char* end = nullptr;
        const long value = std::strtol(frames->c_str(), &end, 10);
        if (frames->empty() || *end != '\0' || value < 1 || value > kMostFrames) {
            error = "--frames wants a whole number from 1 to " + std::to_string(kMostFrames) + ", not '" +
                    *frames + "'";
            return false;
        }
        options.frames = static_cast<int>(value);
    }
    return true;
}

// What goes with which command; empty when the options fit the command.
std::string misplacedOption(Command command, const CliOptions& options) {
    const bool recordOptions = options.seconds || options.frames || options.framesFolder;
    if (recordOptions && command != Command::Record) {
        return "--seconds, --frames and --frames-folder go with record";
    }
    switch (command) {
        case Command::List:
            if (options.output || options.format || options.javaMode) {
                return "-o, --format and --java go with capture";
            }
            break;
        case Command::Record:
            if (options.format) {
                return "record writes PNG files; --format goes with capture";
            }
            if (options.output && options.framesFolder) {
                return "record writes either one file (-o) or a folder of frames (--frames-folder)";
            }
            if (options.output == "-") {
                return "record cannot write to standard output; name a file with -o";
            }
            if (options.framesFolder && options.framesFolder->empty()) {
                return "the frames folder name is empty";
            }
            break;
        case Command::Capture:
        case Command::Help:
        case Command::Version:
            break;
    }
    return {};
}

}  // namespace

std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args, std::string& error) {
    CliOptions options;
    std::optional<Command> command;
    std::optional<std::string> format;
    std::optional<std::string> seconds;
    std::optional<std::string> frames;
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
        if (match == OptionMatch::Other) {
            match = TakeSingleValue(args, i, {"--seconds"}, seconds, error);
        }
        if (match == OptionMatch::Other) {
            match = TakeSingleValue(args, i, {"--frames"}, frames, error);
        }
        if (match == OptionMatch::Other) {
            match = TakeSingleValue(args, i, {"--frames-folder"}, options.framesFolder, error);
        }
        if (match == OptionMatch::Refused) {
            return std::nullopt;
        }
        if (match == OptionMatch::Taken) {
            continue;
        }
        if (arg == "--java") {
            options.javaMode = true;
        } else if (!command && (arg == "list" || arg == "capture" || arg == "record")) {
            command = arg == "list" ? Command::List : arg == "capture" ? Command::Capture : Command::Record;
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
    if (!readRecordLimits(seconds, frames, options, error)) {
        return std::nullopt;
    }
    error = misplacedOption(*command, options);
    if (!error.empty()) {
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
        "  or:  snapwick-cli record [-o FILE | --frames-folder DIR] [--seconds S] [--frames N] [--java]\n"
        "                           [--virtual-phone ...]\n"
        "\n"
        "Captures the display of a Nokia Series 40 phone attached by USB.\n"
        "\n"
        "Commands:\n"
        "  list                     list the phone driver's devices: description, device path, and\n"
        "                           whether the path is a phone's frame channel\n"
        "  capture                  connect, take one picture of the display, save it, disconnect\n"
        "  record                   connect, take pictures of the display back to back and write them\n"
        "                           as one animated PNG, until Ctrl+C or a limit below\n"
        "\n"
        "Capture options:\n"
        "  -o, --output FILE        the file to write; - writes the picture to standard output.\n"
        "                           Without it: snapwick-YYYYMMDD-HHMMSS.EXT in the current folder,\n"
        "                           never overwriting (-1, -2 ... are added)\n"
        "  --format bmp|jpg|png     the file type; else the output's extension decides, else PNG\n"
        "  --java                   send the exit and cancel keys first, for screens of Java "
        "applications\n"
        "\n"
        "Record options (and -o, --java as above; -o names an animated PNG, by default\n"
        "snapwick-YYYYMMDD-HHMMSS.png in the current folder):\n"
        "  --seconds S              stop after S seconds (decimals allowed)\n"
        "  --frames N               stop after N frames\n"
        "  --frames-folder DIR      write each frame as a PNG file of its own, DIR/frame-0001.png ...\n"
        "                           in place of one animated PNG\n"
        "                           Ctrl+C stops the recording and still finishes the file.\n"
        "\n";
    text += kVirtualPhoneUsage;
    text +=
        "\n"
        "  -h, --help               show this help\n"
        "  --version                show the version\n"
        "\n"
        "Exit status: 0 done, 1 no phone found or the connection failed, 2 wrong usage or an\n"
        "unreadable --virtual-picture, 3 the capture failed or the display has no pixels, 4 the file,\n"
        "standard output or standard error could not be written.\n";
    return text;
}

}  // namespace snapwick::cli
