#pragma once

#include <optional>
#include <string>
#include <vector>

#include "export/FileKind.h"

namespace snapwick::cli {

enum class Command { List, Capture, Help, Version };

struct CliOptions {
    Command command = Command::Help;
    std::optional<std::string> output;  // "-" for standard output
    std::optional<SavedKind> format;
    bool javaMode = false;
};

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

// The kind of file to write: --format if given, else the output's extension (.bmp, .jpg, .jpeg, .png in any
// case), else PNG.
SavedKind ChooseFormat(const CliOptions& options);

}  // namespace snapwick::cli
