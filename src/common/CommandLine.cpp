#include "common/CommandLine.h"

namespace snapwick {

namespace {

bool isLongOption(std::string_view name) {
    return name.size() > 2 && name.substr(0, 2) == "--";
}

}  // namespace

OptionMatch TakeSingleValue(const std::vector<std::string>& args, std::size_t& i,
                            std::initializer_list<std::string_view> names, std::optional<std::string>& slot,
                            std::string& error) {
    const std::string_view arg = args[i];
    for (const std::string_view name : names) {
        const bool inlineValue = isLongOption(name) && arg.size() > name.size() &&
                                 arg.substr(0, name.size()) == name && arg[name.size()] == '=';
        if (arg != name && !inlineValue) {
            continue;
        }
        if (slot) {
            error = std::string(name) + " is given more than once";
            return OptionMatch::Refused;
        }
        if (inlineValue) {
            slot = std::string(arg.substr(name.size() + 1));
        } else if (i + 1 < args.size()) {
            slot = args[++i];
        } else {
            error = std::string(name) + " needs a value";
            return OptionMatch::Refused;
        }
        return OptionMatch::Taken;
    }
    return OptionMatch::Other;
}

}  // namespace snapwick
