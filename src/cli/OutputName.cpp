#include "cli/OutputName.h"

#include <array>

namespace snapwick::cli {

std::string AutoOutputName(const std::string& folder, const std::tm& localTime, SavedKind kind,
                           const std::function<bool(const std::string&)>& taken) {
    std::array<char, 32> stamp{};
    std::strftime(stamp.data(), stamp.size(), "%Y%m%d-%H%M%S", &localTime);
    const std::string prefix = (folder.empty() ? std::string() : folder + "/") + "snapwick-" + stamp.data();
    std::string extension = ".";
    extension += ExtensionFor(kind);
    std::string name = prefix + extension;
    for (int n = 1; taken(name); ++n) {
        name = prefix + "-" + std::to_string(n) + extension;
    }
    return name;
}

}  // namespace snapwick::cli
