#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <string>
#include <utility>

namespace snapwick::testing {

// Points the user's pictures folder at HOME/Pictures for the life of the object, where Quick Save and the
// recordings go when that folder is there (it is not made here). On Linux HOME moves too, and
// XDG_CONFIG_HOME with it, so that no user-dirs.dirs names another pictures folder. On Windows the pictures
// folder is the shell's "My Pictures" folder in the user's registry; the home folder comes from the user's
// profile, which a test cannot move, so there only the pictures folder moves (homeMoves is false).
class HomeFolder {
  public:
#ifdef _WIN32
    static constexpr bool homeMoves = false;
#else
    static constexpr bool homeMoves = true;
#endif

    explicit HomeFolder(const QString& home);
    ~HomeFolder();
    HomeFolder(const HomeFolder&) = delete;
    HomeFolder& operator=(const HomeFolder&) = delete;

    const QString& pictures() const {
        return pictures_;
    }

  private:
    QString pictures_;
#ifdef _WIN32
    // The registry value as it was: its type and text.
    std::optional<std::pair<unsigned long, std::wstring>> savedPictures_;
#else
    QByteArray savedHome_;
    QByteArray savedConfig_;
#endif
};

}  // namespace snapwick::testing
