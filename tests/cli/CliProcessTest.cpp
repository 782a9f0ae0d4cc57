// Runs the built snapwick-cli as a user would and checks what it prints, returns and writes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "capture/ScreenDump.h"
#include "export/SaveDump.h"
#include "virtualphone/VirtualPhone.h"

namespace snapwick {
namespace {

namespace fs = std::filesystem;

struct ProcessRun {
    int status = -1;
    std::string out;
    std::string err;
};

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string quoted(const std::string& arg) {
    std::string result = "'";
    for (const char c : arg) {
        result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return result + "'";
}

class CliProcessTest : public ::testing::Test {
  protected:
    fs::path folder;

    // A folder of the test's own, also when another clone runs the same tests at the same time.
    void SetUp() override {
        std::string pattern =
            (fs::temp_directory_path() /
             ("snapwick-cli-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
              "-XXXXXX"))
                .string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override { fs::remove_all(folder); }

    ProcessRun run(const std::vector<std::string>& args) {
        std::string command = "cd " + quoted(folder.string()) + " && " + quoted(SNAPWICK_CLI_PATH);
        for (const std::string& arg : args) {
            command += " " + quoted(arg);
        }
        command += " > .stdout 2> .stderr < /dev/null";
        ProcessRun result;
        const int raw = std::system(command.c_str());
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        result.out = readFile(folder / ".stdout");
        result.err = readFile(folder / ".stderr");
        fs::remove(folder / ".stdout");
        fs::remove(folder / ".stderr");
        return result;
    }

    std::vector<std::string> picturesWritten() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

// The file Save Dump writes for a dump of the same virtual phone.
std::string expectedFile(int width, int height, std::uint8_t format, SavedKind kind) {
    VirtualPhoneConfig config;
    config.width = width;
    config.height = height;
    config.formatCode = format;
    VirtualPhone phone(config);
    DeviceChannel channel(phone, ChannelHooks{[] {}, [](int) {}});
    channel.OpenDevice(VirtualPhone::devicePath(), 0);
    struct NoView : DumpView {
        void setBitmapCaption(const std::string&) override {}
        void setProgressMin(int) override {}
        void setProgressMax(int) override {}
        void setProgressPosition(int) override {}
        void showPicture(const Bitmap&) override {}
        void enableSaveDump() override {}
    } view;
    std::unique_ptr<Bitmap> bitmap;
    ScreenDump(channel).DisplayReadClick(view, false, bitmap);
    std::vector<std::uint8_t> bytes;
    WritePicture(*bitmap, kind, AppendTo(bytes));
    return {bytes.begin(), bytes.end()};
}

TEST_F(CliProcessTest, ListShowsTheVirtualPhoneAsAPhone) {
    const ProcessRun listed = run({"list", "--virtual-phone"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_EQ(listed.out, "Snapwick virtual phone\t" + VirtualPhone::devicePath() + "\tphone\n");
}

TEST_F(CliProcessTest, CaptureWritesWhatSaveDumpWritesForEachFormatAndFileType) {
    struct Case {
        std::uint8_t format;
        const char* name;
        SavedKind kind;
    } const cases[] = {
        {12, "a.bmp", SavedKind::Bmp}, {12, "b.jpg", SavedKind::Jpeg},  {12, "c.png", SavedKind::Png},
        {13, "d.BMP", SavedKind::Bmp}, {13, "e.jpeg", SavedKind::Jpeg}, {13, "f.png", SavedKind::Png},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ProcessRun captured = run({"capture", "-o", c.name, "--virtual-phone", "--virtual-size",
                                         "176x208", "--virtual-format", std::to_string(c.format)});
        EXPECT_EQ(captured.status, 0) << captured.err;
        EXPECT_THAT(captured.out, ::testing::StartsWith(std::string("Wrote ") + c.name));
        EXPECT_EQ(readFile(folder / c.name), expectedFile(176, 208, c.format, c.kind));
    }
}

TEST_F(CliProcessTest, StandardOutputGetsTheSameBytesAsTheFile) {
    const ProcessRun toFile = run({"capture", "--virtual-phone", "--java", "-o", "shot.png"});
    const ProcessRun toStdout = run({"capture", "--virtual-phone", "--java", "-o", "-", "--format", "png"});
    ASSERT_EQ(toFile.status, 0);
    ASSERT_EQ(toStdout.status, 0) << toStdout.err;
    EXPECT_EQ(toStdout.out, readFile(folder / "shot.png"));
    EXPECT_THAT(picturesWritten(), ::testing::ElementsAre("shot.png"));
}

TEST_F(CliProcessTest, FileNamesAreTheBytesGivenEvenWhenTheyAreNoText) {
    // A Latin-1 e acute alone is no valid UTF-8, as in names made on a system whose names are Latin-1.
    const std::string picture = "phone\xE9.bmp";
    const std::string shot = "shot\xE9.png";
    WriteBmpFile(Bitmap(30, 20, PixelFormat::Bit24), (folder / picture).string());

    const ProcessRun captured = run({"capture", "--virtual-phone", "--virtual-picture", picture, "-o", shot});
    EXPECT_EQ(captured.status, 0) << captured.err;
    EXPECT_EQ(captured.out, "Wrote " + shot + " (30 x 20, png)\n");
    EXPECT_THAT(picturesWritten(), ::testing::ElementsAre(picture, shot));
}

TEST_F(CliProcessTest, AutomaticNamesNeverOverwrite) {
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(run({"capture", "--virtual-phone", "--format", "bmp"}).status, 0);
    }
    const std::vector<std::string> names = picturesWritten();
    ASSERT_EQ(names.size(), 3u);
    for (const std::string& name : names) {
        EXPECT_THAT(name, ::testing::MatchesRegex("snapwick-[0-9]{8}-[0-9]{6}(-[12])?\\.bmp"));
    }
}

TEST_F(CliProcessTest, EachFailureHasItsStatusAndMessage) {
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string err;
    } const cases[] = {
        {{"capture"}, 1, "snapwick-cli: no phone found, or the phone could not be opened.\n"},
        {{"capture", "--virtual-format", "14", "--virtual-phone"}, 2, "snapwick-cli: "},
        {{"capture", "--format", "tiff"}, 2, "snapwick-cli: unknown format 'tiff' (use bmp, jpg or png)\n"},
        {{"capture", "--virtual-phone", "-o", "missing/shot.png"},
         4,
         "snapwick-cli: Cannot create file \"missing/shot.png\". No such file or directory.\n"},
        {{"capture", "--virtual-phone", "--virtual-size", "0x0"}, 2, "snapwick-cli: --virtual-size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        const ProcessRun failed = run(c.args);
        EXPECT_EQ(failed.status, c.status);
        EXPECT_THAT(failed.err, ::testing::StartsWith(c.err));
        EXPECT_TRUE(failed.out.empty());
    }
    EXPECT_TRUE(picturesWritten().empty()) << "nothing is left half-written";
}

TEST_F(CliProcessTest, AnUnreadableVirtualPictureIsNamedWithTheReasonAlone) {
    std::ofstream(folder / "notes.png") << "a list of things to do\n";
    const std::pair<const char*, const char*> cases[] = {
        {"missing.png", "No such file or directory"},
        {"notes.png", "not a picture"},
    };
    for (const auto& [name, reason] : cases) {
        SCOPED_TRACE(name);
        const ProcessRun failed =
            run({"capture", "--virtual-phone", "--virtual-picture", name, "-o", "shot.png"});
        EXPECT_EQ(failed.status, 2);
        EXPECT_EQ(failed.err, std::string("snapwick-cli: Cannot read virtual picture \"") + name +
                                  "\": " + reason + "\n");
        EXPECT_TRUE(failed.out.empty());
    }
    EXPECT_THAT(picturesWritten(), ::testing::ElementsAre("notes.png"));
}

TEST_F(CliProcessTest, HelpAndVersion) {
    const ProcessRun help = run({"--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_THAT(help.out, ::testing::HasSubstr("snapwick-cli capture [-o FILE]"));
    const ProcessRun version = run({"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "snapwick-cli 2.0\n");
}

}  // namespace
}  // namespace snapwick
