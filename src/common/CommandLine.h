#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace snapwick {

// The option grammar both programs share. A value follows its option as the next argument, or after "=" for
// a long option ("--name=VALUE"). An option that takes one value may be given once.
enum class OptionMatch {
    Other,    // args[i] is not this option
    Taken,    // its value is in the slot and i stands on the last argument used
    Refused,  // the value is missing or was given before; error says which
};

// Looks at args[i] as one of names (spellings of the same option: "-o", "--output").
OptionMatch TakeSingleValue(const std::vector<std::string>& args, std::size_t& i,
                            std::initializer_list<std::string_view> names, std::optional<std::string>& slot,
                            std::string& error);

}  // namespace snapwick
