/*
 * Checks two path helpers under POSIX and Windows path rules. CompleteFileName appends the
 * extension of filter index 1, 2 or 3 (bmp, jpg, png) unless the file's own name, after its last
 * separator, already has an extension holding one of those words in any letter case; other indices
 * throw SnapwickError. ProgramFolder gives the folder holding an executable and keeps a root as a
 * root, separator included. Each case is a table row whose test name starts with its row number.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/Errors.h"
#include "export/FileKind.h"
#include "export/FileName.h"
#include "export/PictureFile.h"
#include "support/CaseName.h"

namespace snapwick {
namespace {

// One completion case: the path rules, the typed path, the selected filter index and the expected
// result.
struct Completion {
    PathRules rules;
    const char* path;
    int filterIndex;
    const char* completed;
};

std::ostream& operator<<(std::ostream& out, const Completion& c) {
    return out << c.path << " as type " << c.filterIndex;
}

class CompletesNames : public ::testing::TestWithParam<Completion> {};

// Paths that differ only in their separators or a final dot read alike in a name, so the row number leads.
std::string completionName(const ::testing::TestParamInfo<Completion>& info) {
    // Filter indices count from 1, so index 0 is left empty.
    const char* types[] = {"", "Bmp", "Jpg", "Png"};
    return "Case" + std::to_string(info.index) + "_" + testing::CaseName(info.param.path) + "_As" +
           types[info.param.filterIndex];
}

TEST_P(CompletesNames, AsTheSelectedTypeAsksUnlessTheExtensionNamesAKnownType) {
    EXPECT_EQ(CompleteFileName(GetParam().path, GetParam().filterIndex, GetParam().rules),
              GetParam().completed);
}

// Under POSIX rules only / separates, so a dot in a folder name is ignored; .jpeg and .pn hold
// none of the three words and get the extension added, and a bare final dot gives shot..png.
INSTANTIATE_TEST_SUITE_P(
    Posix, CompletesNames,
    ::testing::Values(Completion{kPosixPaths, "/home/u/shot", 1, "/home/u/shot.bmp"},
                      Completion{kPosixPaths, "/home/u/shot", 2, "/home/u/shot.jpg"},
                      Completion{kPosixPaths, "/home/u/shot", 3, "/home/u/shot.png"},
                      // Any of the three words keeps the name, whatever type is selected.
                      Completion{kPosixPaths, "/home/u/shot.JPG", 1, "/home/u/shot.JPG"},
                      Completion{kPosixPaths, "/home/u/shot.bmp2", 3, "/home/u/shot.bmp2"},
                      Completion{kPosixPaths, "/home/u/shot.xPnGx", 2, "/home/u/shot.xPnGx"},
                      Completion{kPosixPaths, "/home/u/shot.jpeg", 2, "/home/u/shot.jpeg.jpg"},
                      Completion{kPosixPaths, "/home/u/shot.txt", 1, "/home/u/shot.txt.bmp"},
                      Completion{kPosixPaths, "/home/u/shot.", 3, "/home/u/shot..png"},
                      Completion{kPosixPaths, "/home/u/shot.pn", 3, "/home/u/shot.pn.png"},
                      // Only the file's own name counts.
                      Completion{kPosixPaths, "/home/u/pics.png/shot", 1, "/home/u/pics.png/shot.bmp"},
                      // No separators but "/" here: a backslash is part of the name.
                      Completion{kPosixPaths, "/home/u/pics.png\\shot", 1, "/home/u/pics.png\\shot"}),
    completionName);

INSTANTIATE_TEST_SUITE_P(
    Windows, CompletesNames,
    ::testing::Values(Completion{kWindowsPaths, "C:\\shots\\shot", 3, "C:\\shots\\shot.png"},
                      Completion{kWindowsPaths, "C:\\shots\\shot.Bmp", 2, "C:\\shots\\shot.Bmp"},
                      Completion{kWindowsPaths, "C:\\pics.png\\shot", 2, "C:\\pics.png\\shot.jpg"},
                      Completion{kWindowsPaths, "C:/pics.png/shot", 1, "C:/pics.png/shot.bmp"},
                      Completion{kWindowsPaths, "C:\\pics\\shot.png:alt", 1, "C:\\pics\\shot.png:alt.bmp"},
                      Completion{kWindowsPaths, "D:shot.jpg", 3, "D:shot.jpg"}),
    completionName);

TEST(CompleteFileName, RefusesATypeIndexOutsideTheThreeTypes) {
    // 0 lies below the first filter and 4 past the last.
    for (int index : {0, 4, -1}) {
        SCOPED_TRACE(index);
        EXPECT_THROW(CompleteFileName("shot", index), SnapwickError);
    }
}

TEST(CompleteFileName, UsesThisPlatformsSeparators) {
    // Without rules given, this platform's apply: a slash separates everywhere, a backslash only
    // on Windows.
    EXPECT_EQ(CompleteFileName("/tmp/pics.png/shot", 2), "/tmp/pics.png/shot.jpg");
#ifdef _WIN32
    EXPECT_EQ(CompleteFileName("C:\\pics.png\\shot", 2), "C:\\pics.png\\shot.jpg");
#else
    EXPECT_EQ(CompleteFileName("/tmp/pics.png\\shot", 2), "/tmp/pics.png\\shot");
#endif
}

struct Folder {
    PathRules rules;
    const char* executable;
    const char* folder;
};

std::ostream& operator<<(std::ostream& out, const Folder& c) {
    return out << c.executable;
}

class FindsProgramFolder : public ::testing::TestWithParam<Folder> {};

std::string folderName(const ::testing::TestParamInfo<Folder>& info) {
    return "Case" + std::to_string(info.index) + "_" + testing::CaseName(info.param.executable);
}

TEST_P(FindsProgramFolder, AsTheExecutablesFolderWhereARootStaysARoot) {
    EXPECT_EQ(ProgramFolder(GetParam().executable, GetParam().rules), GetParam().folder);
}

// A drive root keeps its separator, and the drive-relative C:app.exe also gives C:\, while the
// share root \\server\share comes back without a trailing one; a forward-slash path keeps its
// slashes.
INSTANTIATE_TEST_SUITE_P(
    Windows, FindsProgramFolder,
    ::testing::Values(Folder{kWindowsPaths, "C:\\Tools\\app.exe", "C:\\Tools"},
                      Folder{kWindowsPaths, "C:\\Tools\\Snap Wick\\app.exe", "C:\\Tools\\Snap Wick"},
                      Folder{kWindowsPaths, "C:\\app.exe", "C:\\"},
                      Folder{kWindowsPaths, "C:app.exe", "C:\\"},
                      Folder{kWindowsPaths, "\\\\server\\share\\app.exe", "\\\\server\\share"},
                      Folder{kWindowsPaths, "C:/Tools/app.exe", "C:/Tools"},
                      Folder{kWindowsPaths, "C:/app.exe", "C:/"}),
    folderName);

// Only / separates here, so a colon or backslash in a folder name stays part of it, and / stays /.
INSTANTIATE_TEST_SUITE_P(Posix, FindsProgramFolder,
                         ::testing::Values(Folder{kPosixPaths, "/usr/local/bin/snapwick", "/usr/local/bin"},
                                           Folder{kPosixPaths, "/opt/snap wick/snapwick", "/opt/snap wick"},
                                           Folder{kPosixPaths, "/snapwick", "/"},
                                           Folder{kPosixPaths, "/mnt/c:/snapwick", "/mnt/c:"},
                                           Folder{kPosixPaths, "/opt/a\\b/snapwick", "/opt/a\\b"}),
                         folderName);

}  // namespace
}  // namespace snapwick
