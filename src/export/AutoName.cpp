#include "export/AutoName.h"

#include <array>
#include <filesystem>
#include <system_error>

namespace snapwick {

std::string AutoOutputName(const std::string& folder, const std::tm& localTime, std::string_view extension,
                           const std::function<bool(const std::string&)>& taken) {
    std::array<char, 32> stamp{};
    std::strftime(stamp.data(), stamp.size(), "%Y%m%d-%H%M%S", &localTime);
    const std::string prefix = (std::filesystem::path(folder) / "snapwick-").string() + stamp.data();
    const std::string dotted = "." + std::string(extension);
    std::string name = prefix + dotted;
    for (int n = 1; taken(name); ++n) {
        name = prefix + "-" + std::to_string(n) + dotted;
    }
    return name;
}

bool NameTaken(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

std::string FreeAutoOutputName(const std::string& folder, std::time_t moment, std::string_view extension) {
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &moment);
#else
    localtime_r(&moment, &local);
#endif
    return AutoOutputName(folder, local, extension, NameTaken);
}

}  // namespace snapwick
