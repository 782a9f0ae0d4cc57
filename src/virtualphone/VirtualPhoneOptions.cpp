#include "virtualphone/VirtualPhoneOptions.h"

#include <regex>

#include "common/CommandLine.h"

namespace snapwick {

namespace {

constexpr std::string_view kSizeOption = "--virtual-size";
constexpr std::string_view kFormatOption = "--virtual-format";
constexpr std::string_view kPictureOption = "--virtual-picture";
constexpr std::string_view kLinkOption = "--virtual-link";
constexpr std::string_view kAnimateOption = "--virtual-animate";

struct RawOptions {
    bool phone = false;
    std::optional<std::string> size;
    std::optional<std::string> format;
    std::optional<std::string> picture;
    std::optional<std::string> link;
    bool animate = false;
};

// Takes the virtual phone's options out of args; false with an error for a value that is missing or given
// twice.
bool extractOptions(std::vector<std::string>& args, RawOptions& raw, std::string& error) {
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--virtual-phone") {
            raw.phone = true;
            continue;
        }
        if (args[i] == kAnimateOption) {
            raw.animate = true;
            continue;
        }
        OptionMatch match = TakeSingleValue(args, i, {kSizeOption}, raw.size, error);
        if (match == OptionMatch::Other) {
            match = TakeSingleValue(args, i, {kFormatOption}, raw.format, error);
        }
        if (match == OptionMatch::Other) {
            match = TakeSingleValue(args, i, {kPictureOption}, raw.picture, error);
        }
        if (match == OptionMatch::Other) {
            match = TakeSingleValue(args, i, {kLinkOption}, raw.link, error);
        }
        if (match == OptionMatch::Refused) {
            return false;
        }
        if (match == OptionMatch::Other) {
            rest.push_back(args[i]);
        }
    }
    args = std::move(rest);
    return true;
}

struct DisplaySize {
    int width;
    int height;
};

std::optional<DisplaySize> parseSize(const std::string& text) {
    static const std::regex pattern(R"(([0-9]{1,5})[xX]([0-9]{1,5}))");
    std::smatch match;
    if (!std::regex_match(text, match, pattern)) {
        return std::nullopt;
    }
    const DisplaySize size{std::stoi(match[1].str()), std::stoi(match[2].str())};
    const auto inRange = [](int side) { return side >= 1 && side <= kMaxDisplaySide; };
    if (!inRange(size.width) || !inRange(size.height)) {
        return std::nullopt;
    }
    return size;
}

bool applyPicture(const std::string& path, const std::optional<DisplaySize>& display,
                  VirtualPhoneConfig& config, std::string& error, const PictureLoader& loadPicture) {
    PictureRequest request{path, std::nullopt, std::nullopt};
    if (display) {
        request.fitWidth = display->width;
        request.fitHeight = display->height;
    }
    std::optional<RgbPicture> picture = loadPicture(request, error);
    if (!picture) {
        return false;
    }
    if (picture->width > kMaxDisplaySide || picture->height > kMaxDisplaySide) {
        error = "The picture \"" + path + "\" is larger than " + std::to_string(kMaxDisplaySide) + " x " +
                std::to_string(kMaxDisplaySide) + " pixels; give --virtual-size";
        return false;
    }
    config.picture = std::move(picture);
    return true;
}

bool applyOptions(const RawOptions& raw, VirtualPhoneConfig& config, std::string& error,
                  const PictureLoader& loadPicture) {
    std::optional<DisplaySize> display;
    if (raw.size) {
        display = parseSize(*raw.size);
        if (!display) {
            error = "--virtual-size wants WIDTHxHEIGHT, each from 1 to " + std::to_string(kMaxDisplaySide) +
                    ", not \"" + *raw.size + "\"";
            return false;
        }
        config.width = display->width;
        config.height = display->height;
    }
    if (raw.format) {
        if (*raw.format != "12" && *raw.format != "13") {
            error = "--virtual-format wants 12 or 13, not \"" + *raw.format + "\"";
            return false;
        }
        config.formatCode = static_cast<std::uint8_t>(std::stoi(*raw.format));
    }
    if (raw.link) {
        if (*raw.link != "full-speed" && *raw.link != "unlimited") {
            error = "--virtual-link wants full-speed or unlimited, not \"" + *raw.link + "\"";
            return false;
        }
        config.link = *raw.link == "full-speed" ? VirtualLink::FullSpeed : VirtualLink::Unlimited;
    }
    config.animate = raw.animate;
    return !raw.picture || applyPicture(*raw.picture, display, config, error, loadPicture);
}

}  // namespace

bool ParseVirtualPhoneOptions(std::vector<std::string>& args, std::optional<VirtualPhoneConfig>& out,
                              std::string& error, const PictureLoader& loadPicture) {
    RawOptions raw;
    std::vector<std::string> remaining = args;
    if (!extractOptions(remaining, raw, error)) {
        return false;
    }
    if (!raw.phone && (raw.size || raw.format || raw.picture || raw.link || raw.animate)) {
        error =
            "--virtual-size, --virtual-format, --virtual-picture, --virtual-link and --virtual-animate need "
            "--virtual-phone";
        return false;
    }
    std::optional<VirtualPhoneConfig> parsed;
    if (raw.phone) {
        VirtualPhoneConfig config;
        if (!applyOptions(raw, config, error, loadPicture)) {
            return false;
        }
        parsed = std::move(config);
    }
    out = std::move(parsed);
    args = std::move(remaining);
    return true;
}

bool VirtualPhoneOptionTakesValue(std::string_view arg) {
    return arg == kSizeOption || arg == kFormatOption || arg == kPictureOption || arg == kLinkOption;
}

}  // namespace snapwick
