#include "export/FileKind.h"

#include "common/Ascii.h"
#include "common/Errors.h"

namespace snapwick {

std::string_view ExtensionFor(SavedKind kind) {
    return kFileKinds[static_cast<std::size_t>(kind)].extension;
}

std::string SaveFilter() {
    std::string filter;
    for (const FileKind& kind : kFileKinds) {
        filter.append(filter.empty() ? "" : "|").append(kind.label).append("|*.").append(kind.extension);
    }
    return filter;
}

SavedKind SavedKindForFilterIndex(int filterIndex) {
    if (filterIndex < 1 || filterIndex > static_cast<int>(kFileKinds.size())) {
        throw SnapwickError("Unknown file type " + std::to_string(filterIndex));
    }
    return kFileKinds[static_cast<std::size_t>(filterIndex - 1)].kind;
}

std::optional<SavedKind> KindForExtension(std::string_view extension) {
    for (const FileKind& kind : kFileKinds) {
        if (EqualIgnoringAsciiCase(extension, kind.extension) ||
            (!kind.otherExtension.empty() && EqualIgnoringAsciiCase(extension, kind.otherExtension))) {
            return kind.kind;
        }
    }
    return std::nullopt;
}

}  // namespace snapwick
