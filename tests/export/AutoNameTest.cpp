/*
 * Checks the automatic output name: a stem built from the given local time, the extension of the
 * saved kind, and a counter suffix -1, -2 and so on when a name is taken. AutoOutputName asks a
 * caller-supplied predicate whether a name is taken, while FreeAutoOutputName takes a time_t and
 * asks the file system through NameTaken, creating nothing.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <set>
#include <string>

#include "Files.h"
#include "export/AutoName.h"
#include "export/FileKind.h"

namespace snapwick {
namespace {

namespace fs = std::filesystem;
using testing::namesIn;
using testing::TempDir;
using testing::writeFile;

std::tm december2At090507() {
    std::tm time{};
    time.tm_year = 2026 - 1900;
    time.tm_mon = 11;
    time.tm_mday = 2;
    time.tm_hour = 9;
    time.tm_min = 5;
    time.tm_sec = 7;
    // A negative tm_isdst lets mktime work out daylight saving itself, so the moment built from
    // this time reads back as the same local clock time.
    time.tm_isdst = -1;
    return time;
}

TEST(AutoNameTest, NamesCarryTheTimeAndNeverTakeAnExistingName) {
    const std::tm time = december2At090507();
    std::set<std::string> existing;
    const auto taken = [&](const std::string& name) { return existing.count(name) != 0; };

    EXPECT_EQ(AutoOutputName("", time, ExtensionFor(SavedKind::Jpeg), taken), "snapwick-20261202-090507.jpg");
    // The folder and the name are joined with the system's separator.
    const auto inOut = [](const char* name) { return (fs::path("out") / name).string(); };
    // With the plain name and the -1 name both taken, the counter goes on to -2.
    existing = {inOut("snapwick-20261202-090507.png"), inOut("snapwick-20261202-090507-1.png")};
    EXPECT_EQ(AutoOutputName("out", time, ExtensionFor(SavedKind::Png), taken),
              inOut("snapwick-20261202-090507-2.png"));
    // Only PNG names are taken, so the BMP name needs no counter.
    EXPECT_EQ(AutoOutputName("out", time, ExtensionFor(SavedKind::Bmp), taken),
              inOut("snapwick-20261202-090507.bmp"));
}

TEST(AutoNameTest, AFreeNameInAFolderPassesOverFilesFoldersAndLinksThatLeadNowhere) {
    TempDir dir;
    std::tm time = december2At090507();
    const std::time_t moment = std::mktime(&time);
    const std::string stem = "snapwick-20261202-090507";
    EXPECT_EQ(FreeAutoOutputName(dir.path().string(), moment, ExtensionFor(SavedKind::Png)),
              dir.file(stem + ".png"));

    writeFile(dir.file(stem + ".png"), "a picture");
    fs::create_directory(dir.file(stem + "-1.png"));
    // A link to a missing target still occupies the name, so it counts as taken although nothing
    // exists behind it.
    fs::create_symlink("nowhere", dir.file(stem + "-2.png"));
    EXPECT_TRUE(NameTaken(dir.file(stem + "-2.png")));
    EXPECT_FALSE(NameTaken(dir.file(stem + "-3.png")));
    EXPECT_EQ(FreeAutoOutputName(dir.path().string(), moment, ExtensionFor(SavedKind::Png)),
              dir.file(stem + "-3.png"));
    EXPECT_EQ(FreeAutoOutputName(dir.path().string(), moment, ExtensionFor(SavedKind::Jpeg)),
              dir.file(stem + ".jpg"))
        << "each extension counts on its own";
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{stem + ".png", stem + "-1.png", stem + "-2.png"}))
        << "finding a name creates nothing";
}

}  // namespace
}  // namespace snapwick
