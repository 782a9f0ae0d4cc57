#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// clang-format off
#include <cstdio>
#include <jpeglib.h>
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
#include "export/SafeFile.h"
#include "export/SaveDump.h"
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

struct Kind {
    const char* name;
    SavedKind kind;
    void (*writeFile)(const Bitmap&, const std::string&);
};

const Kind kKinds[] = {{"bmp", SavedKind::Bmp, WriteBmpFile},
                       {"jpg", SavedKind::Jpeg, WriteJpegFile},
                       {"png", SavedKind::Png, WritePngFile}};

std::ostream& operator<<(std::ostream& out, const Kind& kind) {
    return out << kind.name;
}

class PictureFileOfEachKind : public ::testing::TestWithParam<Kind> {
  protected:
    std::string fileName() const { return std::string("shot.") + GetParam().name; }
};

TEST_P(PictureFileOfEachKind, HoldsTheEncodersBytesWhetherWrittenByNameByKindOrToADescriptor) {
    const Bitmap picture = testing::phoneScreen(60, 80, PixelFormat::Bit16);
    std::vector<std::uint8_t> encoded;
    WritePicture(picture, GetParam().kind, AppendTo(encoded));
    ASSERT_FALSE(encoded.empty());

    TempDir dir;
    GetParam().writeFile(picture, dir.file("named"));
    WritePictureFile(picture, dir.file("byKind"), GetParam().kind);
    {
        const int fd = ::open(dir.file("descriptor").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        WritePicture(picture, GetParam().kind, DescriptorSink(fd));
        ::close(fd);
    }
    for (const char* name : {"named", "byKind", "descriptor"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(readFile(dir.file(name)) == encoded);
    }
    EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"named", "byKind", "descriptor"}));
}

TEST_P(PictureFileOfEachKind, ReplacesAnOlderFileKeepingItsPermissions) {
    TempDir dir;
    const std::string path = dir.file(fileName());
    writeFile(path, "older file");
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
    fs::create_symlink("real", dir.file(fileName()));

    WritePictureFile(testing::gradient(8, 8, PixelFormat::Bit16), dir.file(fileName()), GetParam().kind);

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
    WritePictureFile(testing::gradient(8, 8, PixelFormat::Bit24), dir.file("null"), GetParam().kind);
    EXPECT_EQ(fs::status(dir.file("null")).type(), fs::file_type::character);
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"null"});
}

TEST_P(PictureFileOfEachKind, RewritesAWritableFileInAFolderClosedToNewFiles) {
    TempDir dir;
    fs::create_directory(dir.file("closed"));
    const std::string path = dir.file("closed/" + fileName());
    writeFile(path, "older file");
    fs::permissions(
        path, fs::perms::all & ~fs::perms::owner_exec & ~fs::perms::group_exec & ~fs::perms::others_exec);
    fs::permissions(dir.file("closed"), fs::perms::all & ~fs::perms::owner_write & ~fs::perms::group_write &
                                            ~fs::perms::others_write);
    const Bitmap picture = testing::gradient(8, 8, PixelFormat::Bit16);
    {
        AsUnprivilegedUser user;
        WritePictureFile(picture, path, GetParam().kind);
    }
    std::vector<std::uint8_t> encoded;
    WritePicture(picture, GetParam().kind, AppendTo(encoded));
    EXPECT_TRUE(readFile(path) == encoded);
    EXPECT_EQ(namesIn(dir.file("closed")), std::set<std::string>{fileName()});
}

// How a target can be impossible to create, and the system's description that the error then quotes.
struct Uncreatable {
    const char* name;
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
         fs::permissions(dir.file("locked"), fs::perms::all & ~fs::perms::owner_write &
                                                 ~fs::perms::group_write & ~fs::perms::others_write);
         return dir.file("locked/" + name);
     },
     true},
    {"ReadOnlyFile", "Permission denied",
     [](const TempDir& dir, const std::string& name) {
         fs::create_directory(dir.file("open"));
         fs::permissions(dir.file("open"), fs::perms::all);
         writeFile(dir.file("open/" + name), "older file");
         fs::permissions(dir.file("open/" + name),
                         fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         return dir.file("open/" + name);
     },
     true},
    {"FolderOfThatName", "Is a directory",
     [](const TempDir& dir, const std::string& name) {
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
    const auto& [uncreatable, kind] = GetParam();
    TempDir dir;
    const std::string path = uncreatable.prepare(dir, std::string("shot.") + kind.name);
    const fs::path folder = fs::path(path).parent_path();
    const bool existed = fs::exists(folder);
    const std::set<std::string> before = existed ? namesIn(folder) : std::set<std::string>{};
    const bool wasFile = fs::is_regular_file(path);

    const std::string message = errorText<EFCreateError>([&] {
        const std::unique_ptr<AsUnprivilegedUser> user =
            uncreatable.unprivileged ? std::make_unique<AsUnprivilegedUser>() : nullptr;
        WritePictureFile(testing::gradient(4, 4, PixelFormat::Bit24), path, kind.kind);
    });

    EXPECT_EQ(message, "Cannot create file \"" + path + "\". " + uncreatable.description);
    EXPECT_EQ(fs::exists(folder), existed);
    if (existed) {
        EXPECT_EQ(namesIn(folder), before);
    }
    if (wasFile) {
        EXPECT_EQ(readText(path), "older file");
    }
}

INSTANTIATE_TEST_SUITE_P(Targets, UncreatableFile,
                         ::testing::Combine(::testing::ValuesIn(kUncreatable), ::testing::ValuesIn(kKinds)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::get<1>(info.param).name;
                         });

TEST_P(PictureFileOfEachKind, OnAFullDiskGivesStreamWriteErrorAndKeepsTheOlderFile) {
    TempDir dir;
    const testing::TmpfsMount disk(dir.path(), "size=64k");
    if (!disk.mounted()) {
        GTEST_SKIP() << "a small disk of its own needs the right to mount a tmpfs (root)";
    }
    writeFile(dir.file(fileName()), "older file");
    // Random pixels take about as many bytes in every kind of file: far more than the disk holds.
    const Bitmap large = testing::noise(200, 200, PixelFormat::Bit24);

    EXPECT_EQ(errorText<EWriteError>([&] { WritePictureFile(large, dir.file(fileName()), GetParam().kind); }),
              "Stream write error");
    EXPECT_EQ(readText(dir.file(fileName())), "older file");
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{fileName()});

    // The failed save took no room: a picture that fits is saved.
    WritePictureFile(testing::gradient(16, 16, PixelFormat::Bit16), dir.file(fileName()), GetParam().kind);
    EXPECT_NE(readText(dir.file(fileName())), "older file");
}

INSTANTIATE_TEST_SUITE_P(Kinds, PictureFileOfEachKind, ::testing::ValuesIn(kKinds),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(JpegFile, ALibraryErrorKeepsTheOlderFile) {
    TempDir dir;
    writeFile(dir.file("shot.jpg"), "older file");
    EXPECT_THROW(WriteJpegFile(Bitmap(JPEG_MAX_DIMENSION + 1, 1, PixelFormat::Bit16), dir.file("shot.jpg")),
                 EJPEG);
    EXPECT_EQ(readText(dir.file("shot.jpg")), "older file");
    EXPECT_EQ(namesIn(dir.path()), std::set<std::string>{"shot.jpg"});
}

TEST(PictureWithoutPixels, GivesAnEmptyBmpOrJpegFileAndNoPngFileAtAll) {
    for (const Bitmap& empty : {Bitmap(0, 0, PixelFormat::Bit24), Bitmap(0, 7, PixelFormat::Bit16)}) {
        SCOPED_TRACE(std::to_string(empty.width()) + " x " + std::to_string(empty.height()));
        TempDir dir;
        for (const Kind& kind : kKinds) {
            writeFile(dir.file(std::string("older.") + kind.name), "older file");
        }
        WriteBmpFile(empty, dir.file("older.bmp"));
        WriteJpegFile(empty, dir.file("older.jpg"));
        EXPECT_THROW(WritePngFile(empty, dir.file("older.png")), SnapwickError);
        EXPECT_THROW(WritePngFile(empty, dir.file("new.png")), SnapwickError);

        EXPECT_EQ(fs::file_size(dir.file("older.bmp")), 0u);
        EXPECT_EQ(fs::file_size(dir.file("older.jpg")), 0u);
        EXPECT_EQ(readText(dir.file("older.png")), "older file");
        EXPECT_EQ(namesIn(dir.path()), (std::set<std::string>{"older.bmp", "older.jpg", "older.png"}));
    }
}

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
    EXPECT_EQ(SystemErrorText(ENOENT), std::strerror(ENOENT));
}

}  // namespace
}  // namespace snapwick
