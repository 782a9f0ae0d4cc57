#pragma once

// An animation (an animated PNG, a GIF, a video) read back by decoders that owe nothing to Snapwick: ffprobe
// counts its frames and their durations, ffmpeg extracts every frame as a PNG file and turns those into plain
// RGB bytes.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "virtualphone/VirtualPhone.h"

// ffmpeg and ffprobe read files back in the Linux build; under Wine there are none, and the Windows
// programs' recordings are set beside the Linux ones' by ffprobe instead (scripts/windows-cli-outputs.sh).
// A Google Test test that reads files back starts with this.
#ifdef _WIN32
#define SNAPWICK_READS_BACK_WITH_FFMPEG() GTEST_SKIP() << "ffmpeg reads the files back in the Linux build"
#else
#define SNAPWICK_READS_BACK_WITH_FFMPEG() static_cast<void>(0)
#endif

namespace snapwick::testing {

struct DecodedAnimation {
    std::string codec;
    std::string pixelFormat;  // as FFmpeg names it: yuv420p, rgb24
    int width = 0;
    int height = 0;
    std::vector<double> durations;                  // seconds, one per frame
    std::vector<std::vector<std::uint8_t>> frames;  // red, green, blue bytes, rows from the top
    std::string problem;                            // what went wrong, when a tool failed
};

inline std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// What the command prints on standard output; its status in status.
inline std::string outputOf(const std::string& command, int& status) {
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        status = -1;
        return output;
    }
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        output.append(buffer, got);
    }
    status = ::pclose(pipe);
    return output;
}

// ffprobe's and ffmpeg's view of the file; work is an empty folder for the extracted frames. A tool that
// fails is named in problem.
inline DecodedAnimation DecodeWithFfmpeg(const std::filesystem::path& file,
                                         const std::filesystem::path& work) {
    DecodedAnimation decoded;
    int status = 0;
    // Frame durations are pkt_duration_time before FFmpeg 6 and duration_time from it on.
    const std::string probe = outputOf(
        "ffprobe -v error -select_streams v:0 -show_entries stream=codec_name,pix_fmt,width,height "
        "-show_entries "
        "frame=pkt_duration_time,duration_time -of default=noprint_wrappers=1 " +
            shellQuoted(file.string()),
        status);
    if (status != 0) {
        decoded.problem += "ffprobe failed; ";
    }
    std::istringstream lines(probe);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t equals = line.find('=');
        const std::string key = line.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : line.substr(equals + 1);
        if (key == "codec_name") {
            decoded.codec = value;
        } else if (key == "pix_fmt") {
            decoded.pixelFormat = value;
        } else if (key == "width") {
            decoded.width = std::stoi(value);
        } else if (key == "height") {
            decoded.height = std::stoi(value);
        } else if ((key == "pkt_duration_time" || key == "duration_time") && value != "N/A") {
            decoded.durations.push_back(std::stod(value));
        }
    }
    // One picture file per frame of the animation, as ffmpeg decodes it, none repeated or dropped.
    const std::string extract = "ffmpeg -v error -i " + shellQuoted(file.string()) +
                                " -fps_mode passthrough -enc_time_base 1:1000 " +
                                shellQuoted((work / "frame%03d.png").string());
    if (std::system(extract.c_str()) != 0) {
        decoded.problem += "failed: " + extract + "; ";
    }
    for (int n = 1;; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "frame%03d.png", n);
        if (!std::filesystem::exists(work / name)) {
            break;
        }
        const std::string raw = outputOf(
            "ffmpeg -v error -i " + shellQuoted((work / name).string()) + " -f rawvideo -pix_fmt rgb24 -",
            status);
        if (status != 0) {
            decoded.problem += std::string("ffmpeg could not read ") + name + "; ";
        }
        decoded.frames.emplace_back(raw.begin(), raw.end());
    }
    return decoded;
}

// The picture's red, green and blue bytes, each pixel a scale x scale block: what a decoder must show.
inline std::vector<std::uint8_t> RgbBytes(const RgbPicture& picture, int scale = 1) {
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < picture.height * scale; ++y) {
        for (int x = 0; x < picture.width * scale; ++x) {
            const Bitmap::Rgb& c = picture.at(x / scale, y / scale);
            bytes.insert(bytes.end(), {c.red, c.green, c.blue});
        }
    }
    return bytes;
}

}  // namespace snapwick::testing
