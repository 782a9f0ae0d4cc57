#pragma once

#include <string>
#include <string_view>

namespace snapwick::testing {

// A parameterised case's name made from words that describe it, in the form gtest accepts and `ctest -R`
// finds as printed: letters and digits stay, a byte above ASCII becomes its code (xE9), and every run of
// anything else becomes one underscore between words. A description without a word gives "Empty".
inline std::string CaseName(std::string_view description) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string name;
    bool separated = false;
    const auto append = [&](std::string_view word) {
        if (separated && !name.empty()) {
            name += '_';
        }
        separated = false;
        name += word;
    };
    for (const char c : description) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z')) {
            append(std::string_view(&c, 1));
        } else if (byte >= 0x80) {
            separated = true;
            append(std::string{'x', kHex[byte >> 4], kHex[byte & 0xF]});
            separated = true;
        } else {
            separated = true;
        }
    }
    return name.empty() ? "Empty" : name;
}

}  // namespace snapwick::testing
