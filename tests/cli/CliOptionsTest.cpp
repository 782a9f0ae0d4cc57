#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "cli/CliCommands.h"
#include "cli/CliOptions.h"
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
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        std::string error;
        const auto options = ParseCliOptions(c.args, error);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(options.has_value(), c.error.empty());
    }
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
