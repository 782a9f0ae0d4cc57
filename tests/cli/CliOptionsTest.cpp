#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "cli/CliCommands.h"
#include "cli/CliOptions.h"
#include "export/AutoName.h"
#include "virtualphone/VirtualPhone.h"

namespace snapwick::cli {
namespace {

struct ParseCase {
    std::vector<std::string> args;
    std::string error;  // empty when the arguments are good
};

TEST(CliOptionsTest, UsageErrorsAreNamed) {
    const ParseCase cases[] = {
        {{}, "no command given"},
        {{"shoot"}, "unexpected argument 'shoot'"},
        {{"capture", "list"}, "unexpected argument 'list'"},
        {{"capture", "-o"}, "-o needs a value"},
        {{"capture", "--format", "gif"}, "unknown format 'gif' (use bmp, jpg or png)"},
        {{"capture", "--output="}, "the output file name is empty"},
        {{"list", "--java"}, "-o, --format and --java go with capture"},
        {{"capture", "--java", "-o", "x.bmp", "--format=JPEG"}, ""},
        {{"list"}, ""},
        {{"capture", "--frames", "3"}, "--seconds, --frames and --frames-folder go with record"},
        {{"list", "--frames-folder", "f"}, "--seconds, --frames and --frames-folder go with record"},
        {{"record", "--seconds", "0"}, "--seconds wants a number of seconds above 0, not '0'"},
        {{"record", "--seconds=1s"}, "--seconds wants a number of seconds above 0, not '1s'"},
        {{"record", "--seconds", "nan"}, "--seconds wants a number of seconds above 0, not 'nan'"},
        {{"record", "--frames", "2.5"}, "--frames wants a whole number from 1 to 100000000, not '2.5'"},
        {{"record", "--frames", "0"}, "--frames wants a whole number from 1 to 100000000, not '0'"},
        {{"record", "--frames", "1", "--frames", "2"}, "--frames is given more than once"},
        {{"record", "-o", "a.png", "--frames-folder", "f"},
         "record writes either one file (-o) or a folder of frames (--frames-folder)"},
        {{"record", "-o", "-"}, "record cannot write to standard output; name a file with -o"},
        {{"record", "--format", "png"}, "record writes PNG files; --format goes with capture"},
        {{"record", "--frames-folder="}, "the frames folder name is empty"},
        {{"record"}, ""},
        {{"record", "--java", "--seconds", "0.5", "--frames=10", "-o", "clip.png"}, ""},
        {{"record", "--frames-folder", "frames"}, ""},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::string error;
        const auto options = ParseCliOptions(c.args, error);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(options.has_value(), c.error.empty());
    }
}

TEST(CliOptionsTest, RecordTakesItsLimitsAndWhereToWrite) {
    std::string error;
    const auto options = ParseCliOptions(
        {"record", "--seconds=2.5", "--frames", "40", "--frames-folder", "out", "--java"}, error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->command, Command::Record);
    EXPECT_EQ(options->seconds, 2.5);
    EXPECT_EQ(options->frames, 40);
    EXPECT_EQ(options->framesFolder, "out");
    EXPECT_TRUE(options->javaMode);
    EXPECT_FALSE(options->output);
}

TEST(CliOptionsTest, HelpAndVersionWinOverEverythingElse) {
    std::string error;
    EXPECT_EQ(ParseCliOptions({"capture", "--help"}, error)->command, Command::Help);
    EXPECT_EQ(ParseCliOptions({"--version", "bogus"}, error)->command, Command::Version);
}

struct FormatCase {
    std::vector<std::string> args;
    SavedKind expected;
};

TEST(CliOptionsTest, FormatComesFromTheOptionThenTheExtensionThenDefaultsToPng) {
    const FormatCase cases[] = {
        {{"capture"}, SavedKind::Png},
        {{"capture", "-o", "shot.BMP"}, SavedKind::Bmp},
        {{"capture", "-o", "shot.jpeg"}, SavedKind::Jpeg},
        {{"capture", "-o", "shot.Jpg"}, SavedKind::Jpeg},
        {{"capture", "-o", "shot.txt"}, SavedKind::Png},
        {{"capture", "-o", "dir.bmp/shot"}, SavedKind::Png},
        {{"capture", "-o", "shot.png", "--format", "bmp"}, SavedKind::Bmp},
        {{"capture", "-o", "-", "--format", "jpg"}, SavedKind::Jpeg},
        {{"capture", "-o", "-"}, SavedKind::Png},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::string error;
        EXPECT_EQ(ChooseFormat(*ParseCliOptions(c.args, error)), c.expected);
    }
}

TEST(OutputNameTest, NamesCarryTheTimeAndNeverTakeAnExistingName) {
    std::tm time{};
    time.tm_year = 2026 - 1900;
    time.tm_mon = 11;
    time.tm_mday = 2;
    time.tm_hour = 9;
    time.tm_min = 5;
    time.tm_sec = 7;
    std::set<std::string> existing;
    const auto taken = [&](const std::string& name) { return existing.count(name) != 0; };

    EXPECT_EQ(AutoOutputName("", time, SavedKind::Jpeg, taken), "snapwick-20261202-090507.jpg");
    existing = {"out/snapwick-20261202-090507.png", "out/snapwick-20261202-090507-1.png"};
    EXPECT_EQ(AutoOutputName("out", time, SavedKind::Png, taken), "out/snapwick-20261202-090507-2.png");
    EXPECT_EQ(AutoOutputName("out", time, SavedKind::Bmp, taken), "out/snapwick-20261202-090507.bmp");
}

TEST(CliCaptureTest, DumpThatFailsEndsWithItsMessageAndStatus3) {
    struct Case {
        const char* name;
        VirtualPhoneFaults faults;
        std::string message;
    };
    VirtualPhoneFaults shortChunks;
    shortChunks.pixelBytesPerChunk = 400;
    VirtualPhoneFaults emptyChunk;
    emptyChunk.emptyChunk = 2;
    VirtualPhoneFaults noGeometry;
    noGeometry.geometryReadFails = true;
    const Case cases[] = {
        {"chunks too small", shortChunks, "snapwick-cli: Stream read error.\n"},
        {"empty chunk", emptyChunk, "snapwick-cli: Stream write error.\n"},
        {"no geometry", noGeometry,
         "snapwick-cli: the phone did not answer the request for its display size.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhoneSystem phones(std::make_unique<MemoryRegistry>(), std::make_unique<NoDeviceDriver>());
        VirtualPhoneConfig config;
        config.faults = c.faults;
        VirtualPhone& phone = AddVirtualPhone(phones, config);
        std::ostringstream out;
        std::ostringstream err;
        CliOptions options;
        options.command = Command::Capture;
        options.output = "never-written.png";
        EXPECT_EQ(RunCapture(phones, options, out, err, false), kExitDumpFailed);
        EXPECT_EQ(err.str(), c.message);
        EXPECT_TRUE(out.str().empty());
        EXPECT_FALSE(phone.isOpen()) << "the device is closed on the way out";
    }
}

}  // namespace
}  // namespace snapwick::cli
