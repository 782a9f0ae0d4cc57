#pragma once

// What the tests that run a program as a process share: the run's result, a file's bytes as text, and an
// argument quoted for the shell.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace snapwick::testing {

struct ProcessRun {
    int status = -1;  // -1 when the program did not exit by itself (a crash or an abort)
    std::string out;
    std::string err;
};

inline std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One argument for sh: in single quotes, each single quote of it closed, escaped and reopened.
inline std::string quoted(const std::string& arg) {
    std::string result = "'";
    for (const char c : arg) {
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return result + "'";
}

}  // namespace snapwick::testing
