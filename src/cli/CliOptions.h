#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "export/FileKind.h"
#include "export/Recording.h"

namespace snapwick::cli {

enum class Command { List, Capture, Record, Help, Version };

struct CliOptions {
    Command command = Command::Help;
    std::optional<std::string> output;  // "-" for standard output
    std::optional<SavedKind> format;    // capture's
    // record: what the recording is, its steady rate (0: as captured), and whether it keeps only the frames
    // that differ from the one before.
    RecordingFormat recordingFormat = RecordingFormat::AnimatedPng;
    int framesPerSecond = 0;
    bool changesOnly = false;
    bool javaMode = false;
    std::optional<std::string> device;  // the phone to connect to, by an ID that list shows
    // Wait for the phone (the one --device names, else any) to be attached: at most this many seconds, or
    // without end when 0.
    std::optional<double> waitSeconds;
    // record: a phone that goes away is waited for, and the recording goes on when it is back.
    bool reconnect = false;
    // record: how long (either ends it, whichever comes first; neither: until Ctrl+C), and a folder of
    // numbered PNG files in place of one animated PNG.
    std::optional<double> seconds;
    std::optional<int> frames;
    std::optional<std::string> framesFolder;
    // Each picture pixel becomes scale × scale pixels of the file: 1 unless given, but 2 for an MP4, whose
    // colour is kept at half the size.
    int scale = 1;
    double delaySeconds = 0;     // before the first picture
    int count = 1;               // pictures taken
    double intervalSeconds = 0;  // from the start of one picture to the start of the next
    bool clipboard = false;      // the picture goes to the clipboard (and to -o when given)
};

inline constexpr int kMaxScale = 8;
inline constexpr double kMaxSeconds = 86400;
// In -o's file name, stands for the number of the picture in a series, from 1.
inline constexpr std::string_view kNumberMark = "%n";

// Exit statuses, one per way a run can end badly.
inline constexpr int kExitOk = 0;
inline constexpr int kExitNoPhone = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitDumpFailed = 3;
inline constexpr int kExitWriteFailed = 4;

// Parses the arguments after the program name (the virtual phone's options already taken out). On a usage
// error returns nullopt and sets error.
std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args, std::string& error);

std::string UsageText();

// The output file name for the number-th picture: every %n replaced by the number.
std::string NumberedOutput(const std::string& output, int number);

// What record's frames go into, as the options say.
RecordingSettings RecordingSettingsOf(const CliOptions& options);

// The kind of file to write: --format if given, else the output's extension (.bmp, .jpg, .jpeg, .png in any
// case), else PNG.
SavedKind ChooseFormat(const CliOptions& options);

}  // namespace snapwick::cli
