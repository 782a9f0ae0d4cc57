#include "cli/CliOptions.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <utility>

#include "common/Ascii.h"
#include "common/CommandLine.h"
#include "export/FileName.h"
#include "virtualphone/VirtualPhoneOptions.h"

namespace snapwick::cli {

namespace {

// The whole text as a number of the given type, or nothing.
template <typename Number, typename... Format>
std::optional<Number> numberIn(const std::string& text, Format... format) {
    Number value{};
    const char* end = text.data() + text.size();
    const auto [stop, failure] = std::from_chars(text.data(), end, value, format...);
    if (failure != std::errc() || stop != end) {
        return std::nullopt;
    }
    return value;
}

std::optional<int> wholeNumberIn(const std::string& text, int least, int most) {
    const std::optional<int> value = numberIn<int>(text);
    return value && *value >= least && *value <= most ? value : std::nullopt;
}

// Seconds as a decimal number such as 2 or 0.5, from 0 to kMaxSeconds.
std::optional<double> secondsIn(const std::string& text) {
    const std::optional<double> value = numberIn<double>(text, std::chars_format::fixed);
    return value && std::isfinite(*value) && *value >= 0 && *value <= kMaxSeconds ? value : std::nullopt;
}

struct SeriesValues {
    std::optional<std::string> scale, delay, count, interval;
};

// Takes --scale, --delay, --count and --interval into the options; false with error set when one is wrong.
bool takeSeries(const SeriesValues& given, CliOptions& options, std::string& error) {
    const std::string seconds =
        " takes seconds from 0 to " + std::to_string(static_cast<int>(kMaxSeconds)) + ", not '";
    if (given.scale) {
        const auto scale = wholeNumberIn(*given.scale, 1, kMaxScale);
        if (!scale) {
            error = "--scale takes a whole number from 1 to " + std::to_string(kMaxScale) + ", not '" +
                    *given.scale + "'";
            return false;
        }
        options.scale = *scale;
    }
    if (given.delay) {
        const auto delay = secondsIn(*given.delay);
        if (!delay) {
            error = "--delay" + seconds + *given.delay + "'";
            return false;
        }
        options.delaySeconds = *delay;
    }
    if (given.count) {
        const auto count = wholeNumberIn(*given.count, 1, std::numeric_limits<int>::max());
        if (!count) {
            error = "--count takes a whole number from 1 up, not '" + *given.count + "'";
            return false;
        }
        options.count = *count;
    }
    if (given.interval) {
        const auto interval = secondsIn(*given.interval);
        if (!interval) {
            error = "--interval" + seconds + *given.interval + "'";
            return false;
        }
        if (!given.count) {
            error = "--interval goes with --count";
            return false;
        }
        options.intervalSeconds = *interval;
    }
    return true;
}

// The values of record's limits, in place of their text; false with an error for a value out of range.
bool takeRecordLimits(const std::optional<std::string>& seconds, const std::optional<std::string>& frames,
                      CliOptions& options, std::string& error) {
    constexpr double kMostSeconds = 366.0 * 24 * 60 * 60;
    constexpr int kMostFrames = 100'000'000;
    if (seconds) {
        const std::optional<double> value = numberIn<double>(*seconds, std::chars_format::fixed);
        if (!value || !std::isfinite(*value) || *value <= 0 || *value > kMostSeconds) {
            error = "--seconds wants a number of seconds above 0, not '" + *seconds + "'";
            return false;
        }
        options.seconds = value;
    }
    if (frames) {
        options.frames = wholeNumberIn(*frames, 1, kMostFrames);
        if (!options.frames) {
            error = "--frames wants a whole number from 1 to " + std::to_string(kMostFrames) + ", not '" +
                    *frames + "'";
            return false;
        }
    }
    return true;
}

// --wait, alone or with its seconds after "=" or as the next argument when that is a number of seconds;
// false with an error for a value that is no number of seconds or a second --wait.
bool takeWait(const std::vector<std::string>& args, std::size_t& i, CliOptions& options, std::string& error) {
    if (options.waitSeconds) {
        error = "--wait is given more than once";
        return false;
    }
    const std::string& arg = args[i];
    if (arg != "--wait") {
        const std::string value = arg.substr(std::string_view("--wait=").size());
        options.waitSeconds = secondsIn(value);
        if (!options.waitSeconds) {
            error = "--wait takes seconds from 0 to " + std::to_string(static_cast<int>(kMaxSeconds)) +
                    ", not '" + value + "'";
            return false;
        }
        return true;
    }
    if (i + 1 < args.size()) {
        if (const std::optional<double> seconds = secondsIn(args[i + 1])) {
            options.waitSeconds = seconds;
            ++i;
            return true;
        }
    }
    options.waitSeconds = 0;
    return true;
}

std::string upperName(RecordingFormat format) {
    return UpperAscii(RecordingFormatName(format));
}

// The format of record's output: --format, else the name's type, else an animated PNG (a GIF on standard
// output). A name of a type that record cannot write, or of another type than --format's, is refused: the
// name would say wrongly what the file holds. false with an error then.
bool takeRecordingFormat(const std::optional<std::string>& given, CliOptions& options, std::string& error) {
    std::optional<RecordingFormat> format;
    if (given) {
        format = RecordingFormatNamed(*given);
        if (!format) {
            error = "unknown recording format '" + *given + "' (use apng, gif, mp4 or y4m)";
            return false;
        }
        if (options.framesFolder) {
            error = "--frames-folder writes PNG files; --format goes with -o";
            return false;
        }
    }
    if (options.output && *options.output != "-") {
        const std::string_view extension = PathExtension(*options.output);
        const std::optional<RecordingFormat> named = RecordingFormatForExtension(extension);
        if (!extension.empty() && !named) {
            error = "record writes .png (animated PNG), .gif, .mp4 and .y4m files; '" + *options.output +
                    "' names another type";
            return false;
        }
        if (format && named && *named != *format) {
            error = "'" + *options.output + "' names a " + upperName(*named) + " file, not " +
                    upperName(*format) + " as --format says";
            return false;
        }
        format = format ? format : named;
    }
    const bool standardOutput = options.output == "-";
    options.recordingFormat =
        format.value_or(standardOutput ? RecordingFormat::Gif : RecordingFormat::AnimatedPng);
    if (standardOutput && !StreamsOut(options.recordingFormat)) {
        error = "record writes GIF (the default) or y4m to standard output; " +
                upperName(options.recordingFormat) + " needs a file (name one with -o)";
        return false;
    }
    return true;
}

// --fps: frames a second of a steady rate.
bool takeFramesPerSecond(const std::optional<std::string>& given, CliOptions& options, std::string& error) {
    if (!given) {
        return true;
    }
    const std::optional<int> rate = wholeNumberIn(*given, 1, kMostFramesPerSecond);
    if (!rate) {
        error = "--fps takes a whole number from 1 to " + std::to_string(kMostFramesPerSecond) + ", not '" +
                *given + "'";
        return false;
    }
    options.framesPerSecond = *rate;
    return true;
}

// What goes with which command; empty when the options fit the command.
std::string misplacedOption(Command command, const CliOptions& options, const SeriesValues& series) {
    const bool recordOptions = options.seconds || options.frames || options.framesFolder ||
                               options.reconnect || options.framesPerSecond > 0 || options.changesOnly;
    if (recordOptions && command != Command::Record) {
        return "--seconds, --frames, --frames-folder, --reconnect, --fps and --changes-only go with record";
    }
    const bool captureOnly = series.delay || series.count || series.interval || options.clipboard;
    switch (command) {
        case Command::List:
            if (captureOnly || options.format || series.scale || options.output || options.javaMode ||
                options.device) {
                return "-o, --format, --java, --device, --scale, --delay, --count, --interval and "
                       "--clipboard "
                       "go with capture";
            }
            break;
        case Command::Record:
            if (captureOnly) {
                return "--delay, --count, --interval and --clipboard go with capture";
            }
            if (options.output && options.framesFolder) {
                return "record writes either one file (-o) or a folder of frames (--frames-folder)";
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

// A series of pictures needs a file name for each.
bool checkSeries(const CliOptions& options, std::string& error) {
    if (options.count == 1) {
        return true;
    }
    if (options.output == "-") {
        error = "-o - writes one picture; for --count above 1 give a file name with %n";
    } else if (options.output && options.output->find(kNumberMark) == std::string::npos) {
        error =
            "-o needs %n in the file name for --count above 1 (shot-%n.png gives shot-1.png, shot-2.png ...)";
    } else if (options.clipboard) {
        error = "--clipboard takes one picture; it does not go with --count above 1";
    }
    return error.empty();
}

}  // namespace

std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args, std::string& error) {
    CliOptions options;
    std::optional<Command> command;
    std::optional<std::string> format;
    SeriesValues series;
    std::optional<std::string> seconds;
    std::optional<std::string> frames;
    std::optional<std::string> framesPerSecond;
    const std::pair<std::string_view, std::optional<std::string>*> valuedOptions[] = {
        {"--format", &format},
        {"--scale", &series.scale},
        {"--delay", &series.delay},
        {"--count", &series.count},
        {"--interval", &series.interval},
        {"--seconds", &seconds},
        {"--frames", &frames},
        {"--frames-folder", &options.framesFolder},
        {"--fps", &framesPerSecond},
        {"--device", &options.device}};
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
        for (const auto& [name, slot] : valuedOptions) {
            if (match == OptionMatch::Other) {
                match = TakeSingleValue(args, i, {name}, *slot, error);
            }
        }
        if (match == OptionMatch::Refused) {
            return std::nullopt;
        }
        if (match == OptionMatch::Taken) {
            continue;
        }
        if (arg == "--wait" || arg.rfind("--wait=", 0) == 0) {
            if (!takeWait(args, i, options, error)) {
                return std::nullopt;
            }
        } else if (arg == "--java") {
            options.javaMode = true;
        } else if (arg == "--reconnect") {
            options.reconnect = true;
        } else if (arg == "--clipboard") {
            options.clipboard = true;
        } else if (arg == "--changes-only") {
            options.changesOnly = true;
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
    if (format && *command != Command::Record) {
        options.format = KindForExtension(*format);
        if (!options.format) {
            error = "unknown format '" + *format + "' (use bmp, jpg or png)";
            return std::nullopt;
        }
    }
    if (!takeSeries(series, options, error) || !checkSeries(options, error) ||
        !takeRecordLimits(seconds, frames, options, error) ||
        !takeFramesPerSecond(framesPerSecond, options, error)) {
        return std::nullopt;
    }
    error = misplacedOption(*command, options, series);
    if (!error.empty()) {
        return std::nullopt;
    }
    if (*command == Command::Record) {
        if (!takeRecordingFormat(format, options, error)) {
            return std::nullopt;
        }
        if (!series.scale && options.recordingFormat == RecordingFormat::Mp4) {
            options.scale = 2;
        }
    }
    options.command = *command;
    return options;
}

std::string NumberedOutput(const std::string& output, int number) {
    std::string numbered = output;
    const std::string text = std::to_string(number);
    for (std::size_t at = numbered.find(kNumberMark); at != std::string::npos;
         at = numbered.find(kNumberMark, at + text.size())) {
        numbered.replace(at, kNumberMark.size(), text);
    }
    return numbered;
}

RecordingSettings RecordingSettingsOf(const CliOptions& options) {
    RecordingSettings settings;
    settings.format = options.recordingFormat;
    settings.scale = options.scale;
    settings.framesPerSecond = options.framesPerSecond;
    settings.changesOnly = options.changesOnly;
    settings.mostFrames = options.frames.value_or(0);
    return settings;
}

SavedKind ChooseFormat(const CliOptions& options) {
    if (options.format) {
        return *options.format;
    }
    if (options.output && *options.output != "-") {
        if (const auto kind = KindForExtension(PathExtension(*options.output))) {
            return *kind;
        }
    }
    return SavedKind::Png;
}

std::string UsageText() {
    std::string text =
        "Usage: snapwick-cli list [--virtual-phone ...]\n"
        "  or:  snapwick-cli capture [-o FILE] [--format bmp|jpg|png] [OPTION]...\n"
        "  or:  snapwick-cli record [-o FILE | --frames-folder DIR] [--format apng|gif|mp4|y4m]\n"
        "                           [--scale N] [--fps N] [--changes-only] [--seconds S] [--frames N]\n"
        "                           [--java] [--device ID] [--wait [SECONDS]] [--virtual-phone ...]\n"
        "\n"
        "Captures the display of a Nokia Series 40 phone attached by USB.\n"
        "\n"
        "Commands:\n"
        "  list                     list the phone driver's devices, one a line: description, device\n"
        "                           path, whether the path is a phone's frame channel, and the phone's\n"
        "                           serial number where it has one\n"
        "  capture                  connect, take one picture of the display, save it, disconnect\n"
        "  record                   connect, take pictures of the display back to back and write them\n"
        "                           as one animated PNG, GIF or MP4 video, until Ctrl+C or a limit below\n"
        "\n"
        "Capture options:\n"
        "  -o, --output FILE        the file to write; - writes the picture to standard output.\n"
        "                           Without it: snapwick-YYYYMMDD-HHMMSS.EXT in the current folder,\n"
        "                           never overwriting (-1, -2 ... are added)\n"
        "  --format bmp|jpg|png     the file type; else the output's extension decides, else PNG\n"
        "  --java                   send the exit and cancel keys first, for screens of Java "
        "applications\n"
        "  --device ID              the phone to capture, when several are attached: its line number in\n"
        "                           list (1 for the first line), its device path or its serial number.\n"
        "                           Without it: the first phone that opens\n"
        "  --wait [SECONDS]         wait for the phone to be attached, at most SECONDS (without: until\n"
        "                           it is, or Ctrl+C)\n"
        "  --scale N                make each pixel of the display N x N pixels of the picture, 1 to 8\n"
        "                           (default 1), sharp, without smoothing\n"
        "  --delay SECONDS          wait before taking the picture (such as 3 or 0.5); a terminal\n"
        "                           shows the seconds left\n"
        "  --count N                take N pictures: with -o, %n in its name becomes 1, 2 ...; without,\n"
        "                           each picture gets the next free automatic name\n"
        "  --interval SECONDS       with --count, from the start of one picture to the start of the next\n"
        "  --clipboard              put the picture on the clipboard, and into -o's file only when -o is\n"
        "                           given; a process of snapwick-cli stays behind and keeps it there\n"
        "                           until something else is copied. Needs a desktop session (DISPLAY or\n"
        "                           WAYLAND_DISPLAY)\n"
        "\n"
        "Record options (and --java, --device, --wait as above):\n"
        "  -o, --output FILE        the recording: its type (.png, .gif, .mp4, .y4m) chooses the format.\n"
        "                           Without it: snapwick-YYYYMMDD-HHMMSS.png (or the --format's type) in\n"
        "                           the current folder. - writes a GIF (or, with --format y4m, a raw\n"
        "                           YUV4MPEG2 stream for ffmpeg, OBS or another encoder) to standard output\n"
        "  --format apng|gif|mp4|y4m  what to write, when the name does not say: apng, an animated PNG,\n"
        "                           lossless (the default); gif, 256 colours a frame (exact when the\n"
        "                           display shows no more), plays wherever pictures are posted; mp4,\n"
        "                           H.264 video for players and editors; y4m, raw frames at a steady\n"
        "                           rate (--fps, default 30)\n"
        "  --scale N                make each pixel of the display N x N pixels of the recording, 1 to 8,\n"
        "                           sharp (default 1; for mp4 2, as H.264 keeps colour at half the size)\n"
        "  --fps N                  a steady rate of N frames a second (1 to 60), for video editors: each\n"
        "                           frame shows the newest picture of the display at its moment, repeated\n"
        "                           when the phone is slower. Without it each picture is a frame, shown\n"
        "                           for as long as the phone took for the next\n"
        "  --changes-only           keep a picture only when it differs from the one kept before it: the\n"
        "                           recording holds each screen until the next, a frames folder the\n"
        "                           distinct screens\n"
        "  --seconds S              stop after S seconds (decimals allowed)\n"
        "  --frames N               stop after N frames\n"
        "  --frames-folder DIR      write each frame as a PNG file of its own, DIR/frame-0001.png ...\n"
        "                           in place of one animated PNG; DIR must hold no frames already\n"
        "  --reconnect              when the phone goes away, wait for the same phone (same serial\n"
        "                           number, else same port) and go on recording into the same file\n"
        "Ctrl+C ends a recording; SIGTERM and SIGHUP stop it (status 3). Either way, and on a full disk,\n"
        "the frames recorded so far are kept: an animated PNG or a GIF is complete after every frame. An\n"
        "MP4 takes its name when the recording ends; a full disk or SIGKILL leaves none of it.\n"
        "\n";
    text += kVirtualPhoneUsage;
    text +=
        "\n"
        "  -h, --help               show this help\n"
        "  --version                show the version\n"
        "\n"
        "Exit status: 0 done, 1 no phone found, the connection failed or the devices could not be\n"
        "listed, 2 wrong usage, an unreadable --virtual-picture or no desktop session for --clipboard,\n"
        "3 the capture failed, was stopped (Ctrl+C at any moment, a save under way being finished) or the\n"
        "display has no pixels, 4 the file, standard output (also a reader that went away) or standard\n"
        "error could not be written, or the clipboard could not be taken.\n";
    return text;
}

}  // namespace snapwick::cli
