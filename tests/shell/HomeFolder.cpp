/*
 * Points the user's pictures folder at a test's own folder for as long as a HomeFolder lives, and
 * puts the previous setting back when it is destroyed. The constructor saves the current setting
 * before overwriting it, and the destructor restores it. On Windows the setting is the shell's "My
 * Pictures" registry value: its saved type and text are written back, or the value is deleted if
 * it did not exist before. Elsewhere the setting is the HOME and XDG_CONFIG_HOME environment
 * variables, and an XDG_CONFIG_HOME saved as empty is unset rather than set to an empty string.
 */
#include "HomeFolder.h"

#include <QDir>
#include <QFile>

#ifdef _WIN32
#include <windows.h>
#endif

namespace snapwick::testing {

#ifdef _WIN32

namespace {

const wchar_t* const kShellFolders =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
const wchar_t* const kMyPictures = L"My Pictures";

// Calls RegGetValueW twice: the first call, with no buffer, gets the size in bytes, and the second
// fills a buffer of that size. RRF_NOEXPAND keeps any environment references unexpanded, so the
// text written back on restore is exactly the text that was read.
std::optional<std::pair<unsigned long, std::wstring>> readMyPictures() {
    const DWORD types = RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND;
    DWORD bytes = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, kShellFolders, kMyPictures, types, nullptr, nullptr, &bytes) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    DWORD type = 0;
    std::wstring text(bytes / sizeof(wchar_t), L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, kShellFolders, kMyPictures, types, &type, text.data(), &bytes) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    // The byte count includes the terminating null, so the text is cut at its first null.
    text.resize(wcsnlen(text.c_str(), text.size()));
    return std::pair{static_cast<unsigned long>(type), text};
}

void writeMyPictures(unsigned long type, const std::wstring& text) {
    // The size passed includes one terminating null character.
    RegSetKeyValueW(HKEY_CURRENT_USER, kShellFolders, kMyPictures, type, text.c_str(),
                    static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

}  // namespace

HomeFolder::HomeFolder(const QString& home)
    : pictures_(home + QStringLiteral("/Pictures")), savedPictures_(readMyPictures()) {
    // Stored as REG_EXPAND_SZ, with backslashes as the shell expects them.
    writeMyPictures(REG_EXPAND_SZ, QDir::toNativeSeparators(pictures_).toStdWString());
}

HomeFolder::~HomeFolder() {
    if (savedPictures_) {
        writeMyPictures(savedPictures_->first, savedPictures_->second);
    } else {
        // There was no value before, so it is removed rather than left pointing into the test's
        // folder.
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kShellFolders, kMyPictures);
    }
}

#else

HomeFolder::HomeFolder(const QString& home)
    : pictures_(home + QStringLiteral("/Pictures")),
      savedHome_(qgetenv("HOME")),
      savedConfig_(qgetenv("XDG_CONFIG_HOME")) {
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
}

HomeFolder::~HomeFolder() {
    qputenv("HOME", savedHome_);
    if (savedConfig_.isEmpty()) {
        qunsetenv("XDG_CONFIG_HOME");
    } else {
        qputenv("XDG_CONFIG_HOME", savedConfig_);
    }
}

#endif

}  // namespace snapwick::testing
