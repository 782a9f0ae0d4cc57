/*
 * Tests saving a screenshot as BMP, JPEG or PNG: the saved file must hold exactly the bytes that
 * WritePicture produces in memory. A save must replace an older file's content while keeping its
 * name, permissions, owner, hard links, extended attribute and symbolic links. Parameterised
 * fixtures cross each picture kind with tables of situations; each table row holds function
 * pointers that prepare the folder and check what must survive, and rows that need root or a
 * file-system feature skip. Failures such as a full disk, a JPEG library error or a forbidden path
 * must leave the older file and the folder listing untouched and give a specific error text. Some
 * saves run as an unprivileged user, and some on a small tmpfs made to fill up.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>

// clang-format off
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Files.h"
#include "Pictures.h"
#include "common/Errors.h"
#include "export/FileKind.h"
#include "export/FileName.h"
#include "export/PictureFile.h"
#include "export/SafeFile.h"
#include "support/ErrorText.h"

namespace snapwick {
namespace {

namespace fs = std::filesystem;
using testing::AsUnprivilegedUser;
using testing::errorText;
using testing::namesIn;
using testing::readFile;
using testing::readText;
using testing::TempDir;
using testing::writeFile;

// A saved kind, with the extension used in file names and test names.
struct Kind {
    const char* name;
    SavedKind kind;
};

// One row per kind; kKinds[1], the JPEG row, is also used on its own for the JPEG library's
// failure.
const Kind kKinds[] = {{"bmp", SavedKind::Bmp}, {"jpg", SavedKind::Jpeg}, {"png", SavedKind::Png}};

// Lets gtest print a parameter by its extension.
std::ostream& operator<<(std::ostream& out, const Kind& kind) {
    return out << kind.name;
}

class PictureFileOfEachKind : public ::testing::TestWithParam<Kind> {
  protected:
    // The target name with the kind's extension, for example shot.png.
    std::string fileName() const { return std::string("shot.") + GetParam().name; }
};

// The bytes WritePicture gives in memory are the reference that both other ways of writing must
// reproduce exactly.
TEST_P(PictureFileOfEachKind, HoldsTheEncodersBytesWhetherWrittenAsAFileOrToADescriptor) {
    const Bitmap picture = testing::phoneScreen(60, 80, PixelFormat::Bit16);
    std::vector<std::uint8_t> encoded;
    WritePicture(picture, GetParam().kind, AppendTo(encoded));
    ASSERT_FALSE(encoded.empty());

    TempDir dir;
    // Named without an extension, because the kind is given rather than read from the name.
    WritePictureFile(picture, dir.file("byKind"), GetParam().kind);
    {
        // A descriptor opened directly and truncated, so WritePicture's chunks go straight through
        // WriteAll.
        const int fd = ::open(dir.file("descriptor").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        WritePicture(picture, GetParam().kind,
                     [fd](std::span<const std::uint8_t> bytes) { WriteAll(fd, bytes, "the descriptor"); });
        ::close(fd);
    }
    for (const char* name : {"byKind", "descriptor"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(readFile(dir.file(name)) == encoded);
    }
    // Neither way of writing leaves a temporary or backup name behind.
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"byKind", "descriptor"}));
}

TEST_P(PictureFileOfEachKind, ReplacesAnOlderFileKeepingItsPermissions) {
    TempDir dir;
    const std::string path = dir.file(fileName());
    writeFile(path, "older file");
    // Mode 0640, which the saved file must keep.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    const Bitmap picture = testing::gradient(8, 8, PixelFormat::Bit24);
    WritePictureFile(picture, path, GetParam().kind);

    std::vector<std::uint8_t> encoded;
    WritePicture(picture, GetParam().kind, AppendTo(encoded));
    EXPECT_TRUE(readFile(path) == encoded);
    EXPECT_EQ(fs::status(path).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{fileName()});
}

TEST_P(PictureFileOfEachKind, WritesThroughASymbolicLinkIntoTheFileItNames) {
    TempDir dir;
    writeFile(dir.file("real"), "older file");
    // A relative link, named like the target, pointing at real in the same folder.
    fs::create_symlink("real", dir.file(fileName()));

    WritePictureFile(testing::gradient(8, 8, PixelFormat::Bit16), dir.file(fileName()), GetParam().kind);

    // The link is still a link, and real now holds the new content.
    EXPECT_TRUE(fs::is_symlink(dir.file(fileName())));
    EXPECT_NE(readText(dir.file("real")), "older file");
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"real", fileName()}));
}

TEST_P(PictureFileOfEachKind, WritesIntoADeviceOfThatNameInsteadOfReplacingIt) {
    TempDir dir;
    // A node of its own for the null device, so that a writer that replaced it would harm nothing else.
    if (::mknod(dir.file("null").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
        GTEST_SKIP() << "making a device node needs root";
    }
    // Saving to a character device must write into it, not put a new file in its place.
    WritePictureFile(testing::gradient(8, 8, PixelFormat::Bit24), dir.file("null"), GetParam().kind);
    // Still a character device, and no other name has appeared.
    EXPECT_EQ(fs::status(dir.file("null")).type(), fs::file_type::character);
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"null"});
}

TEST_P(PictureFileOfEachKind, ThroughADanglingLinkCreatesTheFileItNamesAndKeepsTheLinks) {
    TempDir dir;
    fs::create_directory(dir.file("made"));
    // A chain of two relative links ending at made/real, which does not exist yet.
    fs::create_symlink("second", dir.file(fileName()));
    fs::create_symlink("made/real", dir.file("second"));
    const Bitmap picture = testing::gradient(8, 8, PixelFormat::Bit24);

    WritePictureFile(picture, dir.file(fileName()), GetParam().kind);

    std::vector<std::uint8_t> encoded;
    WritePicture(picture, GetParam().kind, AppendTo(encoded));
    // The file is created at the end of the chain, inside made.
    EXPECT_TRUE(readFile(dir.file("made/real")) == encoded);
    EXPECT_EQ(fs::read_symlink(dir.file(fileName())), "second");
    EXPECT_EQ(fs::read_symlink(dir.file("second")), "made/real");
    // Both links keep their targets, and no name was added beside them.
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"made", "second", fileName()}));
    EXPECT_EQ(namesIn(dir.file("made")), std::set<std::string>{"real"});
}

// An older file of the name saved to, in one of the situations a save meets it in.
struct OlderFile {
    // Names the test instance, as in PlainFile_png.
    const char* name;
    // Puts "older file" under the file name in this situation and returns its path; "" when the situation
    // cannot be made here.
    std::string (*prepare)(const TempDir&, const std::string& fileName);
    const char* cannotBeMade;  // why, when it cannot
    // Checks that the file is still the one the user had, whatever its content.
    void (*checkKept)(const TempDir&, const std::string& path);
    bool unprivileged;  // the save runs as a user without special rights
};

// An attribute in the user namespace, set on the older file and expected on it after the save.
constexpr const char* kAttribute = "user.snapwick.origin";

// An everybody-writable file of the test's user in a folder with the given permissions, saved to by another
// user; only root can set that up.
std::string othersFileIn(const TempDir& dir, const std::string& name, fs::perms folderPerms) {
    // Only root can make a file owned by one user for another user to save to; otherwise the empty
    // path makes SetUp skip.
    if (::geteuid() != 0) {
        return {};
    }
    fs::create_directory(dir.file("shared"));
    // Root may still create files in the folder, whatever its permissions.
    fs::permissions(dir.file("shared"), folderPerms);
    const std::string path = dir.file("shared/" + name);
    writeFile(path, "older file");
    // Mode 0666, so the unprivileged saver may write the file's content even though it owns
    // neither the file nor the folder.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
    return path;
}

// The owner must still be the test process's effective user and group, read after the save's user
// switch has ended.
void keepsItsOwner(const TempDir&, const std::string& path) {
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, ::geteuid());
    EXPECT_EQ(info.st_gid, ::getegid());
}

// For situations where the content and folder listing checks are enough.
void nothingMore(const TempDir&, const std::string&) {}

const OlderFile kOlderFiles[] = {
    {"PlainFile",
     [](const TempDir& dir, const std::string& name) {
         writeFile(dir.file(name), "older file");
         return dir.file(name);
     },
     "", nothingMore, false},
    // Writable by everybody, in a folder where nobody but root may make a file.
    {"InAFolderClosedToNewFiles",
     [](const TempDir& dir, const std::string& name) {
         // The file is written before the folder loses its write right, which creating the file
         // needs.
         fs::create_directory(dir.file("closed"));
         const std::string path = dir.file("closed/" + name);
         writeFile(path, "older file");
         // Mode 0666: anybody may write the file.
         fs::permissions(path, fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec &
                                   ~fs::perms::others_exec);
         // Mode 0555: no new name, temporary or otherwise, can be made in the folder, so the save
         // has to write into the existing file.
         fs::permissions(dir.file("closed"), fs::perms::all & ~fs::perms::owner_write &
                                                 ~fs::perms::group_write & ~fs::perms::others_write);
         return path;
     },
     "", nothingMore, true},
    {"HardLinked",
     [](const TempDir& dir, const std::string& name) {
         writeFile(dir.file("other name"), "older file");
         // The saved name and other name now share one file.
         fs::create_hard_link(dir.file("other name"), dir.file(name));
         return dir.file(name);
     },
     "",
     [](const TempDir& dir, const std::string& path) {
         // Still the same file under both names, with two links; putting a new file under the name
         // would break the pair.
         EXPECT_TRUE(fs::equivalent(path, dir.file("other name")));
         EXPECT_EQ(fs::hard_link_count(path), 2u);
     },
     false},
    {"WithAnExtendedAttribute",
     [](const TempDir& dir, const std::string& name) {
         writeFile(dir.file(name), "older file");
         // 5 is the length of "phone" without a terminating zero. A file system that refuses the
         // attribute yields the empty path and a skip.
         return ::setxattr(dir.file(name).c_str(), kAttribute, "phone", 5, 0) == 0 ? dir.file(name)
                                                                                   : std::string();
     },
     "the file system takes no user extended attributes",
     [](const TempDir&, const std::string& path) {
         // Zero-filled, so the five bytes read form a terminated string.
         char value[16] = {};
         // getxattr returns the value's length.
         EXPECT_EQ(::getxattr(path.c_str(), kAttribute, value, sizeof value), 5);
         EXPECT_STREQ(value, "phone");
     },
     false},
    {"OthersFileInAnOpenFolder",
     [](const TempDir& dir, const std::string& name) { return othersFileIn(dir, name, fs::perms::all); },
     "giving the file another owner than the saving user needs root", keepsItsOwner, true},
    // Everybody may make files here, but only a file's owner may replace it.
    {"OthersFileInAStickyFolder",
     [](const TempDir& dir, const std::string& name) {
         // Mode 1777.
         return othersFileIn(dir, name, fs::perms::all | fs::perms::sticky_bit);
     },
     "giving the file another owner than the saving user needs root", keepsItsOwner, true},
};

// Prints the situation by its name.
std::ostream& operator<<(std::ostream& out, const OlderFile& older) {
    return out << older.name;
}

// Each test starts with the situation's older file, or is skipped where it cannot be made.
class OlderFileOfEachKind : public ::testing::TestWithParam<std::tuple<OlderFile, Kind>> {
  protected:
    const OlderFile& older() const { return std::get<0>(GetParam()); }
    const Kind& kind() const { return std::get<1>(GetParam()); }
    // The folder of the prepared path rather than the test's temporary folder, since some
    // situations make a subfolder.
    fs::path folder() const { return fs::path(path).parent_path(); }

    // GTEST_SKIP in SetUp also skips the test body; names is taken only once the older file
    // exists.
    void SetUp() override {
        path = older().prepare(dir, std::string("shot.") + kind().name);
        if (path.empty()) {
            GTEST_SKIP() << older().cannotBeMade;
        }
        names = namesIn(folder());
    }

    // Saves as the situation's user.
    void save(const Bitmap& picture) const {
        // A null pointer for situations run as the test's own user; otherwise the unprivileged
        // user object lives only until this call returns.
        const std::unique_ptr<AsUnprivilegedUser> user =
            older().unprivileged ? std::make_unique<AsUnprivilegedUser>() : nullptr;
        WritePictureFile(picture, path, kind().kind);
    }

    // The older file's content, its folder's listing and the situation's own check must all be as
    // they were before the save.
    void expectOlderFileKept() const {
        EXPECT_EQ(readText(path), "older file");
        EXPECT_EQ(namesIn(folder()), names);
        older().checkKept(dir, path);
    }

    TempDir dir;
    std::string path;
    std::set<std::string> names;  // in the file's folder before the save
};

TEST_P(OlderFileOfEachKind, IsReplacedByTheEncodersBytesAndStaysTheUsersFile) {
    const Bitmap picture = testing::gradient(8, 8, PixelFormat::Bit16);
    save(picture);

    std::vector<std::uint8_t> encoded;
    WritePicture(picture, kind().kind, AppendTo(encoded));
    // The file now holds exactly the encoder's bytes, with no new names beside it, and still keeps
    // what the situation requires.
    EXPECT_TRUE(readFile(path) == encoded);
    EXPECT_EQ(namesIn(folder()), names);
    older().checkKept(dir, path);
}

TEST_P(OlderFileOfEachKind, StaysAsItWasWhenTheDiskIsFull) {
    // Random pixels take more than 4 KiB in every kind of file.
    const Bitmap large = testing::noise(64, 64, PixelFormat::Bit24);
    EXPECT_EQ(errorText<WriteError>([&] {
                  // The file size limit holds only inside this lambda, so the checks after it can
                  // read and list freely.
                  const testing::FileSizeLimit room(4096);
                  save(large);
              }),
              "Stream write error");
    expectOlderFileKept();
}

// Every situation is crossed with every kind, with names like HardLinked_jpg.
INSTANTIATE_TEST_SUITE_P(Situations, OlderFileOfEachKind,
                         ::testing::Combine(::testing::ValuesIn(kOlderFiles), ::testing::ValuesIn(kKinds)),
                         [](const auto& row) {
                             return std::string(std::get<0>(row.param).name) + "_" +
                                    std::get<1>(row.param).name;
                         });

// A fixture of its own, so the JPEG-only test gets a separate instantiation over the same
// situations.
class OlderJpegFile : public OlderFileOfEachKind {};

TEST_P(OlderJpegFile, StaysAsItWasWhenTheJpegLibraryFails) {
    // 65535 pixels is wider than the JPEG library accepts, so the save fails with
    // JERR_IMAGE_TOO_BIG.
    EXPECT_EQ(errorText<JpegError>([&] { save(Bitmap(65535, 1, PixelFormat::Bit16)); }),
              "JPEG error #" + std::to_string(JERR_IMAGE_TOO_BIG));
    expectOlderFileKept();
}

// The kind is always JPEG here, so the names carry only the situation.
INSTANTIATE_TEST_SUITE_P(Situations, OlderJpegFile,
                         ::testing::Combine(::testing::ValuesIn(kOlderFiles), ::testing::Values(kKinds[1])),
                         [](const auto& row) { return std::string(std::get<0>(row.param).name); });

// How a target can be impossible to create, and the system's description that the error then quotes.
struct Uncreatable {
    const char* name;
    // The system's text that follows the quoted path in the error message.
    const char* description;
    // Prepares the folder and returns the target's path inside it.
    std::string (*prepare)(const TempDir&, const std::string& fileName);
    bool unprivileged;  // the save runs as a user without special rights
};

const Uncreatable kUncreatable[] = {
    {"MissingFolder", "No such file or directory",
     [](const TempDir& dir, const std::string& name) { return dir.file("missing/" + name); }, false},
    {"FolderWithoutWriteRight", "Permission denied",
     [](const TempDir& dir, const std::string& name) {
         fs::create_directory(dir.file("locked"));
         // Mode 0555: the unprivileged saver may not create a name here.
         fs::permissions(dir.file("locked"), fs::perms::all & ~fs::perms::owner_write &
                                                 ~fs::perms::group_write & ~fs::perms::others_write);
         return dir.file("locked/" + name);
     },
     true},
    {"ReadOnlyFile", "Permission denied",
     [](const TempDir& dir, const std::string& name) {
         // The folder is open, so only the file's own read-only mode can stop the save.
         fs::create_directory(dir.file("open"));
         fs::permissions(dir.file("open"), fs::perms::all);
         writeFile(dir.file("open/" + name), "older file");
         // Mode 0444. Permission denied is expected even though the open folder would let a new
         // file be put in its place.
         fs::permissions(dir.file("open/" + name),
                         fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         return dir.file("open/" + name);
     },
     true},
    {"LinkLoop", "Too many levels of symbolic links",
     [](const TempDir& dir, const std::string& name) {
         // A link to its own name, so following it never ends.
         fs::create_symlink(name, dir.file(name));
         return dir.file(name);
     },
     false},
    {"FolderOfThatName", "Is a directory",
     [](const TempDir& dir, const std::string& name) {
         // A folder takes the target's name.
         fs::create_directory(dir.file(name));
         return dir.file(name);
     },
     false},
};

std::ostream& operator<<(std::ostream& out, const Uncreatable& target) {
    return out << target.name;
}

class UncreatableFile : public ::testing::TestWithParam<std::tuple<Uncreatable, Kind>> {};

TEST_P(UncreatableFile, GivesTheCreateErrorWithTheFullPathAndLeavesTheFolderAsItWas) {
    // Unpacks the situation and the kind.
    const auto& [uncreatable, kind] = GetParam();
    TempDir dir;
    const std::string path = uncreatable.prepare(dir, std::string("shot.") + kind.name);
    const fs::path folder = fs::path(path).parent_path();
    // Of these targets, only MissingFolder lacks its folder, and that folder must still not exist
    // afterwards.
    const bool existed = fs::exists(folder);
    const std::set<std::string> before = existed ? namesIn(folder) : std::set<std::string>{};
    // symlink_status does not follow links, so the link loop and the folder are not counted; only
    // ReadOnlyFile is a regular file here.
    const bool wasFile = fs::is_regular_file(fs::symlink_status(path));

    const std::string message = errorText<CreateFileError>([&] {
        // Only the two permission cases run as the unprivileged user, since root would be let
        // through.
        const std::unique_ptr<AsUnprivilegedUser> user =
            uncreatable.unprivileged ? std::make_unique<AsUnprivilegedUser>() : nullptr;
        WritePictureFile(testing::gradient(4, 4, PixelFormat::Bit24), path, kind.kind);
    });

    // The full path is quoted, followed by a full stop and the system's description.
    EXPECT_EQ(message, "Cannot create file \"" + path + "\". " + uncreatable.description);
    EXPECT_EQ(fs::exists(folder), existed);
    if (existed) {
        EXPECT_EQ(namesIn(folder), before);
    }
    // The read-only file keeps its content.
    if (wasFile) {
        EXPECT_EQ(readText(path), "older file");
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, UncreatableFile,
                         ::testing::Combine(::testing::ValuesIn(kUncreatable), ::testing::ValuesIn(kKinds)),
                         [](const auto& row) {
                             return std::string(std::get<0>(row.param).name) + "_" +
                                    std::get<1>(row.param).name;
                         });

TEST_P(PictureFileOfEachKind, OnAFullDiskGivesStreamWriteErrorAndKeepsTheOlderFile) {
    TempDir dir;
    // A 64 KiB tmpfs mounted over the test folder, so the disk actually fills.
    const testing::TmpfsMount disk(dir.path(), "size=64k");
    if (!disk.mounted()) {
        GTEST_SKIP() << "a small disk of its own needs the right to mount a tmpfs (root)";
    }
    writeFile(dir.file(fileName()), "older file");
    // Random pixels take about as many bytes in every kind of file: far more than the disk holds.
    const Bitmap large = testing::noise(200, 200, PixelFormat::Bit24);

    // The write fails with the stream's generic text, whatever the kind.
    EXPECT_EQ(errorText<WriteError>([&] { WritePictureFile(large, dir.file(fileName()), GetParam().kind); }),
              "Stream write error");
    EXPECT_EQ(readText(dir.file(fileName())), "older file");
    // No partial file or temporary name remains.
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{fileName()});

    // The failed save took no room: a picture that fits is saved.
    WritePictureFile(testing::gradient(16, 16, PixelFormat::Bit16), dir.file(fileName()), GetParam().kind);
    EXPECT_NE(readText(dir.file(fileName())), "older file");
}

// Instantiates every PictureFileOfEachKind test, including the full-disk one above, once per kind.
INSTANTIATE_TEST_SUITE_P(Kinds, PictureFileOfEachKind, ::testing::ValuesIn(kKinds),
                         [](const auto& row) { return std::string(row.param.name); });

// Saves into /tmp-like folders, where other users can plant links: a folder every user may write into,
// with the sticky bit, as root made it.
class SharedStickyFolder : public ::testing::Test {
  protected:
    // A user id different from kNobody, used for the user who plants links.
    static constexpr uid_t kOtherUser = AsUnprivilegedUser::kNobody - 1;

    // Skipped unless running as root, since planting another user's link needs chown.
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP()
                << "links of another user can only be planted by root; run the tests as root for this";
        }
        shared = dir.path() / "shared";
        home = dir.path() / "home";
        fs::create_directory(shared);
        // Mode 1777: everybody may create names, and the sticky bit is set.
        fs::permissions(shared, fs::perms::all | fs::perms::sticky_bit);
        fs::create_directory(home);
        // The saving user's own folder, where the file at risk lives.
        ASSERT_EQ(::chown(home.c_str(), AsUnprivilegedUser::kNobody, AsUnprivilegedUser::kNobody), 0);
        writeFile(home / "thesis.txt", "the user's own file");
        // The file at risk belongs to the saving user, with group 0.
        ASSERT_EQ(::chown((home / "thesis.txt").c_str(), AsUnprivilegedUser::kNobody, 0), 0);
    }

    // A link in the shared folder, owned by the user given.
    fs::path plantLink(const std::string& name, const fs::path& to, uid_t owner) {
        const fs::path link = shared / name;
        fs::create_symlink(to, link);
        // lchown sets the owner of the link itself, not of its target; that owner is what
        // distinguishes the tests below.
        EXPECT_EQ(::lchown(link.c_str(), owner, owner), 0);
        return link;
    }

    TempDir dir;
    fs::path shared;
    fs::path home;
};

TEST_F(SharedStickyFolder, AnotherUsersLinkIsNotFollowedOntoTheUsersFile) {
    const fs::path link = plantLink("shot.png", home / "thesis.txt", kOtherUser);
    // The user switch lasts until the end of the test and covers the save.
    const AsUnprivilegedUser user;
    EXPECT_EQ(errorText<CreateFileError>([&] {
                  WritePictureFile(testing::gradient(8, 8, PixelFormat::Bit24), link.string(),
                                   SavedKind::Png);
              }),
              "Cannot create file \"" + link.string() + "\". Permission denied");
    // The target kept its content, so the link was not followed.
    EXPECT_EQ(readText(home / "thesis.txt"), "the user's own file");
}

TEST_F(SharedStickyFolder, NoFileIsCreatedThroughADanglingLink) {
    // Even the saving user's own link is refused when it dangles: no file appears through it.
    for (const uid_t owner : {kOtherUser, AsUnprivilegedUser::kNobody}) {
        SCOPED_TRACE("link of user " + std::to_string(owner));
        // Each owner gets its own link name, so both links can exist at once.
        const fs::path link = plantLink("shot-" + std::to_string(owner) + ".png", home / "new.txt", owner);
        // A fresh switch for each pass, ended before the next link is planted as root.
        const AsUnprivilegedUser user;
        EXPECT_THROW(
            WritePictureFile(testing::gradient(8, 8, PixelFormat::Bit24), link.string(), SavedKind::Png),
            CreateFileError);
        EXPECT_FALSE(fs::exists(home / "new.txt"));
    }
}

TEST_F(SharedStickyFolder, TheUsersOwnLinkLeadsToItsFile) {
    const fs::path link = plantLink("shot.png", home / "thesis.txt", AsUnprivilegedUser::kNobody);
    {
        const AsUnprivilegedUser user;
        // The user's own link to an existing file is followed.
        WritePictureFile(testing::gradient(8, 8, PixelFormat::Bit24), link.string(), SavedKind::Png);
    }
    EXPECT_NE(readText(home / "thesis.txt"), "the user's own file");
    // The link itself is kept, not replaced.
    EXPECT_TRUE(fs::is_symlink(link));
}

// A SafeFile hides its content from the folder until commit.
TEST(PictureFileSave, MakesNoNameInTheFolderBeforeItIsDone) {
    TempDir dir;
    SafeFile file(dir.file("shot.png"));
    // Content is written, but the name does not exist yet.
    file.write(std::vector<std::uint8_t>(1000, 7));
    // Nothing to find, take first or leave behind while the file is written.
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{});
    file.commit();
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"shot.png"});
}

// Shows the in-place fallback when a full copy beside the older file cannot fit.
TEST(PictureFileSave, OnADiskWithoutRoomForACopyRewritesTheOlderFileInPlace) {
    TempDir dir;
    const testing::TmpfsMount disk(dir.path(), "size=64k");
    if (!disk.mounted()) {
        GTEST_SKIP() << "a small disk of its own needs the right to mount a tmpfs (root)";
    }
    const std::string path = dir.file("shot.bmp");
    // 40 KiB of old file and a 30 KiB picture do not fit on the disk side by side; the picture alone does.
    writeFile(path, std::string(40 * 1024, 'o'));
    const Bitmap picture = testing::noise(100, 100, PixelFormat::Bit24);
    // The save must succeed without room for a copy.
    WritePictureFile(picture, path, SavedKind::Bmp);
    std::vector<std::uint8_t> encoded;
    WritePicture(picture, SavedKind::Bmp, AppendTo(encoded));
    EXPECT_TRUE(readFile(path) == encoded);
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"shot.bmp"});

    // A picture that does not fit even in place leaves the older file as it was, and says why.
    const Bitmap larger = testing::noise(150, 150, PixelFormat::Bit24);
    try {
        WritePictureFile(larger, path, SavedKind::Bmp);
        FAIL() << "no error";
    } catch (const WriteError& error) {
        // The cause quotes the path and the system's text for the full disk.
        EXPECT_EQ(error.cause(), "cannot write \"" + path + "\": No space left on device");
    }
    // The failed in-place attempt left the earlier picture intact.
    EXPECT_TRUE(readFile(path) == encoded);
}

TEST(PictureWithoutPixels, GivesAnEmptyBmpOrJpegFileAndNoPngFileAtAll) {
    // A width of 0 counts as no pixels, even with 7 rows.
    for (const Bitmap& empty : {Bitmap(0, 0, PixelFormat::Bit24), Bitmap(0, 7, PixelFormat::Bit16)}) {
        SCOPED_TRACE(std::to_string(empty.width()) + " x " + std::to_string(empty.height()));
        TempDir dir;
        for (const Kind& kind : kKinds) {
            writeFile(dir.file(std::string("older.") + kind.name), "older file");
        }
        // BMP and JPEG saves of no pixels succeed, leaving empty files.
        WritePictureFile(empty, dir.file("older.bmp"), SavedKind::Bmp);
        WritePictureFile(empty, dir.file("older.jpg"), SavedKind::Jpeg);
        // A PNG save of no pixels throws, both over an older file and where no file exists.
        EXPECT_THROW(WritePictureFile(empty, dir.file("older.png"), SavedKind::Png), SnapwickError);
        EXPECT_THROW(WritePictureFile(empty, dir.file("new.png"), SavedKind::Png), SnapwickError);

        EXPECT_EQ(fs::file_size(dir.file("older.bmp")), 0u);
        EXPECT_EQ(fs::file_size(dir.file("older.jpg")), 0u);
        // The older PNG is untouched, and no new.png is created, as the listing shows.
        EXPECT_EQ(readText(dir.file("older.png")), "older file");
        EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"older.bmp", "older.jpg", "older.png"}));
    }
}

// Trimming works back from the end and stops at the first character that is not a space, line
// break or full stop, so full stops inside remain: "A. B." becomes "A. B".
TEST(ErrorDescription, LosesTrailingSpacesLineBreaksAndFullStopsOnly) {
    const std::pair<const char*, const char*> cases[] = {{"Permission denied", "Permission denied"},
                                                         {"The disk is full. \r\n", "The disk is full"},
                                                         {"A. B.", "A. B"},
                                                         {" . \n", ""},
                                                         {"", ""}};
    for (const auto& [text, trimmed] : cases) {
        SCOPED_TRACE(::testing::PrintToString(text));
        EXPECT_EQ(TrimErrorDescription(text), trimmed);
    }
    // SystemErrorText gives the C library's message for the code, here ENOENT.
    EXPECT_EQ(SystemErrorText(ENOENT), std::strerror(ENOENT));
}

}  // namespace
}  // namespace snapwick
