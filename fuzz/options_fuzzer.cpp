// Both option parsers on argument lists from the input, each against a parser of its own written from the
// option grammar: the same verdict, the same options, the virtual phone's options gone from the arguments on
// success and the arguments untouched on error.
//
// Input: byte 0 flags (1: the picture loader fails; 2: out holds a configuration before the call), bytes 1
// and 2 the size of the picture the loader gives (byte 1: the long side, 1 + 17 x byte; byte 2: the short
// side, 1 to 4, and 0x80 makes it the width), then the arguments, separated by NUL bytes.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "Check.h"
#include "FuzzInput.h"
#include "cli/CliOptions.h"
#include "virtualphone/VirtualPhoneOptions.h"

namespace snapwick::fuzz {
namespace {

constexpr std::uint8_t kLoaderFails = 1;
constexpr std::uint8_t kOutHeld = 2;
const std::string kLoaderError = "Cannot read the picture for the fuzzer";

std::vector<std::string> splitArguments(std::span<const std::uint8_t> bytes) {
    std::vector<std::string> args;
    if (bytes.empty()) {
        return args;
    }
    args.emplace_back();
    for (const std::uint8_t byte : bytes) {
        if (byte == 0) {
            args.emplace_back();
        } else {
            args.back() += static_cast<char>(byte);
        }
    }
    return args;
}

// The grammar both parsers share: the value of an option is the next argument, or what follows "=" in a long
// option; an option with a value may be given once. Returns false with the value missing or given twice.
struct ValueOption {
    std::vector<std::string_view> names;
    std::optional<std::string> value;

    // Whether args[i] is this option; i then stands on the last argument it used.
    bool take(const std::vector<std::string>& args, std::size_t& i, bool& refused) {
        for (const std::string_view name : names) {
            const std::string& arg = args[i];
            const bool inlineValue = name.starts_with("--") && arg.size() > name.size() &&
                                     arg.starts_with(name) && arg[name.size()] == '=';
            if (arg != name && !inlineValue) {
                continue;
            }
            refused = value.has_value() || (!inlineValue && i + 1 == args.size());
            if (!refused) {
                value = inlineValue ? arg.substr(name.size() + 1) : args[++i];
            }
            return true;
        }
        return false;
    }
};

struct Picture {
    bool fails = false;
    int width = 0;
    int height = 0;
};

// --- The virtual phone's options. ---

struct VirtualVerdict {
    bool ok = false;
    std::vector<std::string> rest;
    std::optional<VirtualPhoneConfig> config;
    std::optional<PictureRequest> request;  // what the loader is asked for
    std::optional<std::string> error;       // the exact error, where the loader gives it
};

std::optional<std::pair<int, int>> displaySize(const std::string& text) {
    static const std::regex pattern("([0-9]{1,5})[xX]([0-9]{1,5})");
    std::smatch match;
    if (!std::regex_match(text, match, pattern)) {
        return std::nullopt;
    }
    const int width = std::stoi(match[1]);
    const int height = std::stoi(match[2]);
    const auto fits = [](int side) { return side >= 1 && side <= kMaxDisplaySide; };
    return fits(width) && fits(height) ? std::optional(std::pair(width, height)) : std::nullopt;
}

VirtualVerdict expectVirtual(const std::vector<std::string>& args, const Picture& picture) {
    VirtualVerdict verdict;
    bool phone = false;
    ValueOption size{{"--virtual-size"}, {}};
    ValueOption format{{"--virtual-format"}, {}};
    ValueOption path{{"--virtual-picture"}, {}};
    ValueOption link{{"--virtual-link"}, {}};
    bool animate = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        bool refused = false;
        if (args[i] == "--virtual-phone" || args[i] == "--virtual-animate") {
            (args[i] == "--virtual-phone" ? phone : animate) = true;
        } else if (!size.take(args, i, refused) && !format.take(args, i, refused) &&
                   !path.take(args, i, refused) && !link.take(args, i, refused)) {
            verdict.rest.push_back(args[i]);
        }
        if (refused) {
            return verdict;
        }
    }
    if (!phone) {
        verdict.ok = !size.value && !format.value && !path.value && !link.value && !animate;
        return verdict;
    }
    VirtualPhoneConfig config;
    std::optional<std::pair<int, int>> display;
    if (size.value) {
        display = displaySize(*size.value);
        if (!display) {
            return verdict;
        }
        std::tie(config.width, config.height) = *display;
    }
    if (format.value) {
        if (*format.value != "12" && *format.value != "13") {
            return verdict;
        }
        config.formatCode = *format.value == "12" ? 12 : 13;
    }
    if (link.value) {
        if (*link.value != "full-speed" && *link.value != "unlimited") {
            return verdict;
        }
        config.link = *link.value == "full-speed" ? VirtualLink::FullSpeed : VirtualLink::Unlimited;
    }
    config.animate = animate;
    if (path.value) {
        verdict.request = PictureRequest{*path.value, std::nullopt, std::nullopt};
        if (display) {
            verdict.request->fitWidth = display->first;
            verdict.request->fitHeight = display->second;
        }
        if (picture.fails) {
            verdict.error = kLoaderError;
            return verdict;
        }
        if (picture.width > kMaxDisplaySide || picture.height > kMaxDisplaySide) {
            return verdict;
        }
        config.picture = RgbPicture{picture.width, picture.height, {}};
    }
    verdict.ok = true;
    verdict.config = config;
    return verdict;
}

bool sameConfig(const VirtualPhoneConfig& a, const VirtualPhoneConfig& b) {
    const auto pictureSize = [](const VirtualPhoneConfig& c) {
        return c.picture ? std::pair(c.picture->width, c.picture->height) : std::pair(-1, -1);
    };
    return a.width == b.width && a.height == b.height && a.formatCode == b.formatCode && a.link == b.link &&
           a.animate == b.animate && pictureSize(a) == pictureSize(b);
}

std::vector<std::string> checkVirtualOptions(const std::vector<std::string>& given, const Picture& picture,
                                             bool outHeld) {
    std::vector<PictureRequest> requests;
    const PictureLoader loader = [&](const PictureRequest& request, std::string& error) {
        requests.push_back(request);
        if (picture.fails) {
            error = kLoaderError;
            return std::optional<RgbPicture>();
        }
        RgbPicture loaded{picture.width, picture.height, {}};
        loaded.pixels.assign(
            static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height),
            Bitmap::Rgb{1, 2, 3});
        return std::optional(loaded);
    };
    VirtualPhoneConfig held;
    held.width = 7;
    std::optional<VirtualPhoneConfig> out;
    if (outHeld) {
        out = held;
    }
    std::vector<std::string> args = given;
    std::string error;
    const bool ok = ParseVirtualPhoneOptions(args, out, error, loader);

    const VirtualVerdict expected = expectVirtual(given, picture);
    FUZZ_CHECK(ok == expected.ok, ok ? "accepted" : "refused: " + error);
    FUZZ_CHECK(requests.size() == (expected.request ? 1u : 0u));
    if (expected.request) {
        const PictureRequest& asked = requests.front();
        FUZZ_CHECK(asked.path == expected.request->path && asked.fitWidth == expected.request->fitWidth &&
                   asked.fitHeight == expected.request->fitHeight);
    }
    if (!ok) {
        FUZZ_CHECK(args == given, "the arguments changed on an error");
        FUZZ_CHECK(!error.empty());
        FUZZ_CHECK(!expected.error || error == *expected.error, error);
        FUZZ_CHECK(outHeld ? out && sameConfig(*out, held) : !out, "out changed on an error");
        return given;
    }
    FUZZ_CHECK(args == expected.rest, "the arguments left are not the others in order");
    FUZZ_CHECK(out.has_value() == expected.config.has_value());
    if (out) {
        FUZZ_CHECK(sameConfig(*out, *expected.config));
        FUZZ_CHECK(!out->picture || out->picture->pixels.size() ==
                                        static_cast<std::size_t>(out->picture->width) * out->picture->height);
    }
    return args;
}

// --- snapwick-cli's own options. ---

std::optional<SavedKind> kindNamed(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    if (name == "bmp") {
        return SavedKind::Bmp;
    }
    if (name == "jpg" || name == "jpeg") {
        return SavedKind::Jpeg;
    }
    return name == "png" ? std::optional(SavedKind::Png) : std::nullopt;
}

// A number written as the whole text, in the form from_chars reads (fixed notation for seconds).
template <typename Number, typename... Form>
std::optional<Number> numberIn(const std::string& text, Form... form) {
    Number value{};
    const char* end = text.data() + text.size();
    const auto [stop, failure] = std::from_chars(text.data(), end, value, form...);
    return failure == std::errc() && stop == end ? std::optional(value) : std::nullopt;
}

// Seconds from 0 to a day into the slot, when the option is given.
bool takeSeconds(const ValueOption& option, double& slot) {
    if (!option.value) {
        return true;
    }
    const auto value = numberIn<double>(*option.value, std::chars_format::fixed);
    if (!value || !std::isfinite(*value) || *value < 0 || *value > cli::kMaxSeconds) {
        return false;
    }
    slot = *value;
    return true;
}

// --scale 1 to 8, --count from 1 up, --delay and --interval in seconds, --interval only with --count. A
// series of more than one picture needs an output name with %n, and no clipboard.
bool takeSeries(const ValueOption& scale, const ValueOption& delay, const ValueOption& count,
                const ValueOption& interval, cli::CliOptions& options) {
    options.scale = scale.value ? numberIn<int>(*scale.value).value_or(0) : 1;
    options.count = count.value ? numberIn<int>(*count.value).value_or(0) : 1;
    if (options.scale < 1 || options.scale > cli::kMaxScale || options.count < 1 ||
        !takeSeconds(delay, options.delaySeconds) || !takeSeconds(interval, options.intervalSeconds) ||
        (interval.value && !count.value)) {
        return false;
    }
    const bool numbered = options.output && options.output->find("%n") != std::string::npos;
    return options.count == 1 || (numbered && !options.clipboard) || (!options.output && !options.clipboard);
}

// record's --seconds above 0 up to a leap year, --frames 1 to 100 000 000, and the frames folder.
bool takeRecordLimits(const ValueOption& seconds, const ValueOption& frames, const ValueOption& framesFolder,
                      cli::CliOptions& options) {
    if (seconds.value) {
        options.seconds = numberIn<double>(*seconds.value, std::chars_format::fixed);
        if (!options.seconds || !std::isfinite(*options.seconds) || *options.seconds <= 0 ||
            *options.seconds > 366.0 * 24 * 60 * 60) {
            return false;
        }
    }
    if (frames.value) {
        options.frames = numberIn<int>(*frames.value);
        if (!options.frames || *options.frames < 1 || *options.frames > 100'000'000) {
            return false;
        }
    }
    options.framesFolder = framesFolder.value;
    return true;
}

// The own extension of a name (after the last dot of its last part), in lower case; nothing without a dot.
std::optional<std::string> ownExtension(const std::string& name) {
    std::smatch found;
    if (!std::regex_search(name, found, std::regex(R"(\.([^./]*)$)"))) {
        return std::nullopt;
    }
    std::string extension = found[1].str();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return extension;
}

std::optional<RecordingFormat> recordingFormatNamed(const std::string& name) {
    const std::pair<const char*, RecordingFormat> names[] = {{"apng", RecordingFormat::AnimatedPng},
                                                             {"gif", RecordingFormat::Gif},
                                                             {"mp4", RecordingFormat::Mp4},
                                                             {"y4m", RecordingFormat::Y4m}};
    for (const auto& [text, format] : names) {
        if (name == text) {
            return format;
        }
    }
    return std::nullopt;
}

// record's format: --format (apng, gif, mp4, y4m; not with a frames folder), else the name's own extension
// (png and apng, gif, mp4 and m4v, y4m; another one is refused, and so is one that --format contradicts),
// else an animated PNG, a GIF on standard output, which takes only a GIF or y4m. An MP4 is 2x unless --scale
// is given. False when refused.
bool takeRecordingFormat(const ValueOption& format, const ValueOption& scale, cli::CliOptions& options) {
    std::optional<RecordingFormat> chosen;
    if (format.value) {
        chosen = recordingFormatNamed(*format.value);
        if (!chosen || options.framesFolder) {
            return false;
        }
    }
    if (options.output && *options.output != "-") {
        if (const std::optional<std::string> extension = ownExtension(*options.output);
            extension && !extension->empty()) {
            const std::optional<RecordingFormat> named = *extension == "png" ? RecordingFormat::AnimatedPng
                                                         : *extension == "m4v"
                                                             ? RecordingFormat::Mp4
                                                             : recordingFormatNamed(*extension);
            if (!named || (chosen && *chosen != *named)) {
                return false;
            }
            chosen = named;
        }
    }
    const bool standardOutput = options.output == "-";
    options.recordingFormat =
        chosen.value_or(standardOutput ? RecordingFormat::Gif : RecordingFormat::AnimatedPng);
    if (standardOutput && options.recordingFormat != RecordingFormat::Gif &&
        options.recordingFormat != RecordingFormat::Y4m) {
        return false;
    }
    if (!scale.value && options.recordingFormat == RecordingFormat::Mp4) {
        options.scale = 2;
    }
    return true;
}

std::optional<cli::CliOptions> expectCli(const std::vector<std::string>& args) {
    cli::CliOptions options;
    std::optional<cli::Command> command;
    ValueOption output{{"-o", "--output"}, {}};
    ValueOption format{{"--format"}, {}};
    ValueOption scale{{"--scale"}, {}};
    ValueOption delay{{"--delay"}, {}};
    ValueOption count{{"--count"}, {}};
    ValueOption interval{{"--interval"}, {}};
    ValueOption seconds{{"--seconds"}, {}};
    ValueOption frames{{"--frames"}, {}};
    ValueOption framesFolder{{"--frames-folder"}, {}};
    ValueOption framesPerSecond{{"--fps"}, {}};
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h" || arg == "--version") {
            options.command = arg == "--version" ? cli::Command::Version : cli::Command::Help;
            return options;
        }
        bool refused = false;
        if (output.take(args, i, refused) || format.take(args, i, refused) || scale.take(args, i, refused) ||
            delay.take(args, i, refused) || count.take(args, i, refused) || interval.take(args, i, refused) ||
            seconds.take(args, i, refused) || frames.take(args, i, refused) ||
            framesFolder.take(args, i, refused) || framesPerSecond.take(args, i, refused)) {
            if (refused) {
                return std::nullopt;
            }
        } else if (arg == "--java" || arg == "--clipboard" || arg == "--changes-only") {
            (arg == "--java"        ? options.javaMode
             : arg == "--clipboard" ? options.clipboard
                                    : options.changesOnly) = true;
        } else if (!command && (arg == "list" || arg == "capture" || arg == "record")) {
            command = arg == "list"      ? cli::Command::List
                      : arg == "capture" ? cli::Command::Capture
                                         : cli::Command::Record;
        } else {
            return std::nullopt;
        }
    }
    options.output = output.value;
    const bool recording = command == cli::Command::Record;
    if (format.value && !recording) {
        options.format = kindNamed(*format.value);
    }
    if (framesPerSecond.value) {
        options.framesPerSecond = numberIn<int>(*framesPerSecond.value).value_or(0);
    }
    if (!command || (options.output && options.output->empty()) ||
        (format.value && !recording && !options.format) ||
        !takeSeries(scale, delay, count, interval, options) ||
        !takeRecordLimits(seconds, frames, framesFolder, options) ||
        (framesPerSecond.value && (options.framesPerSecond < 1 || options.framesPerSecond > 60))) {
        return std::nullopt;
    }
    // capture takes everything but the record options; record -o or a folder, --java, --scale and --format
    // (its own), its limits, rate and changes only; list nothing.
    const bool captureOnly = options.clipboard || delay.value || count.value || interval.value;
    const bool recordOnly =
        seconds.value || frames.value || framesFolder.value || framesPerSecond.value || options.changesOnly;
    const bool fits = *command == cli::Command::Capture ? !recordOnly
                      : *command == cli::Command::List
                          ? !captureOnly && !format.value && !scale.value && !recordOnly && !options.output &&
                                !options.javaMode
                          : !captureOnly && !(options.output && framesFolder.value) &&
                                framesFolder.value != "" && takeRecordingFormat(format, scale, options);
    if (!fits) {
        return std::nullopt;
    }
    options.command = *command;
    return options;
}

// The format a capture writes: --format, else the output file's own extension, else PNG.
SavedKind expectFormat(const cli::CliOptions& options) {
    if (options.format) {
        return *options.format;
    }
    if (options.output && *options.output != "-") {
        const std::string& path = *options.output;
        const std::size_t dot = path.rfind('.');
        const std::size_t slash = path.rfind('/');
        if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
            if (const auto kind = kindNamed(path.substr(dot + 1))) {
                return *kind;
            }
        }
    }
    return SavedKind::Png;
}

void checkCliOptions(const std::vector<std::string>& args) {
    std::string error;
    const std::optional<cli::CliOptions> options = cli::ParseCliOptions(args, error);
    const std::optional<cli::CliOptions> expected = expectCli(args);
    FUZZ_CHECK(options.has_value() == expected.has_value(), options ? "accepted" : "refused: " + error);
    if (!options) {
        FUZZ_CHECK(!error.empty());
        return;
    }
    FUZZ_CHECK(error.empty(), error);
    FUZZ_CHECK(options->command == expected->command);
    if (options->command == cli::Command::Help || options->command == cli::Command::Version) {
        return;
    }
    FUZZ_CHECK(options->output == expected->output && options->format == expected->format &&
               options->javaMode == expected->javaMode && options->clipboard == expected->clipboard);
    FUZZ_CHECK(options->scale == expected->scale && options->count == expected->count &&
               options->delaySeconds == expected->delaySeconds &&
               options->intervalSeconds == expected->intervalSeconds);
    FUZZ_CHECK(options->seconds == expected->seconds && options->frames == expected->frames &&
               options->framesFolder == expected->framesFolder);
    FUZZ_CHECK(options->recordingFormat == expected->recordingFormat &&
               options->framesPerSecond == expected->framesPerSecond &&
               options->changesOnly == expected->changesOnly);
    FUZZ_CHECK(cli::ChooseFormat(*options) == expectFormat(*options));
    if (options->output) {
        // Every %n of the name becomes the picture's number.
        std::string numbered = *options->output;
        for (std::size_t at = numbered.find("%n"); at != std::string::npos;
             at = numbered.find("%n", at + 2)) {
            numbered.replace(at, 2, "12");
        }
        FUZZ_CHECK(cli::NumberedOutput(*options->output, 12) == numbered, numbered);
    }
}

}  // namespace
}  // namespace snapwick::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace snapwick::fuzz;
    FuzzInput input(data, size);
    const std::uint8_t flags = input.byte();
    const int longSide = 1 + 17 * input.byte();
    const std::uint8_t shortByte = input.byte();
    const int shortSide = 1 + shortByte % 4;
    const bool wide = (shortByte & 0x80) != 0;
    const Picture picture{(flags & kLoaderFails) != 0, wide ? longSide : shortSide,
                          wide ? shortSide : longSide};
    const std::vector<std::string> args = splitArguments(input.rest());

    checkCliOptions(args);
    checkCliOptions(checkVirtualOptions(args, picture, (flags & kOutHeld) != 0));
    return 0;
}
