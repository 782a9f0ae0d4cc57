#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace snapwick {

enum class SavedKind { Bmp, Jpeg, Png };

// The kinds of picture file, in the order of the save dialog's types (its 1-based type index): the label
// the dialog shows, the extension written, and another extension that names the same kind.
struct FileKind {
    SavedKind kind;
    std::string_view label;
    std::string_view extension;
    std::string_view otherExtension;
};

inline constexpr std::array<FileKind, 3> kFileKinds = {{
    {SavedKind::Bmp, "BMP", "bmp", {}},
    {SavedKind::Jpeg, "JPG", "jpg", "jpeg"},
    {SavedKind::Png, "PNG", "png", {}},
}};

static_assert(kFileKinds[static_cast<std::size_t>(SavedKind::Bmp)].kind == SavedKind::Bmp &&
                  kFileKinds[static_cast<std::size_t>(SavedKind::Jpeg)].kind == SavedKind::Jpeg &&
                  kFileKinds[static_cast<std::size_t>(SavedKind::Png)].kind == SavedKind::Png,
              "the table is indexed by the kind");

// "bmp", "jpg" or "png".
std::string_view ExtensionFor(SavedKind kind);

// The save dialog's filter text: "BMP|*.bmp|JPG|*.jpg|PNG|*.png".
std::string SaveFilter();

// The file kind of a dialog type index; SnapwickError for an index outside 1..3.
SavedKind SavedKindForFilterIndex(int filterIndex);

// The kind an extension (without its dot, in any case) or a --format value names; nullopt for any other.
std::optional<SavedKind> KindForExtension(std::string_view extension);

}  // namespace snapwick
