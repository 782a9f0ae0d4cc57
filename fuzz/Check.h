#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace snapwick::fuzz {

// Ends the run the way the fuzzer reports a crash, with the broken rule and where it was checked, so that
// the input is kept as a finding.
[[noreturn]] inline void Fail(const char* rule, const std::string& detail, const char* file, int line) {
    std::fprintf(stderr, "\n%s:%d: broken: %s\n%s\n", file, line, rule, detail.c_str());
    std::abort();
}

// Whether a fault of the code under test, already reported and awaiting its fix, is named in the
// comma-separated SNAPWICK_FUZZ_KNOWN_FAULTS: its check is then skipped, so that a long run can look past it.
inline bool KnownFault(std::string_view name) {
    const char* known = std::getenv("SNAPWICK_FUZZ_KNOWN_FAULTS");
    const std::string list = "," + std::string(known ? known : "") + ",";
    return list.find("," + std::string(name) + ",") != std::string::npos;
}

}  // namespace snapwick::fuzz

// Checks a rule of the code under test; the optional second argument (a std::string) says more.
#define FUZZ_CHECK(rule, ...) \
    ((rule) ? void() : ::snapwick::fuzz::Fail(#rule, std::string(__VA_ARGS__), __FILE__, __LINE__))
