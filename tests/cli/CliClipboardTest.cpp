// snapwick-cli --clipboard on an X server of its own (see tests/shell/with-window-manager.sh): the picture is
// read back with xclip after the program has ended, and its keeper ends once another program copies.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "capture/ScreenDump.h"
#include "export/Enlarge.h"
#include "export/FileKind.h"
#include "export/FileName.h"
#include "export/PictureFile.h"
#include "export/SaveDump.h"
#include "support/ProcessRun.h"
#include "support/VirtualPhoneFile.h"
#include "virtualphone/VirtualPhone.h"

namespace snapwick {
namespace {

namespace fs = std::filesystem;
using testing::fileText;
using testing::ProcessRun;
using testing::quoted;

// The PNG file of a dump of the default virtual phone, enlarged factor times: what the clipboard must hold.
std::string expectedPng(int factor) {
    return testing::VirtualPhoneFile(128, 160, 13, SavedKind::Png, factor);
}

class CliClipboardTest : public ::testing::Test {
  protected:
    fs::path folder;

    static void SetUpTestSuite() {
        // The keeper outlives the program that started it; it comes to this process, which can wait for it.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    }

    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "snapwick-clip-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
    }
    void TearDown() override {
        takeTheClipboard();
        fs::remove_all(folder);
    }

    ProcessRun run(const std::string& command) {
        ProcessRun result;
        const int raw = std::system(
            ("cd " + quoted(folder.string()) + " && " + command + " > .stdout 2> .stderr < /dev/null")
                .c_str());
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        result.out = fileText(folder / ".stdout");
        result.err = fileText(folder / ".stderr");
        fs::remove(folder / ".stdout");
        fs::remove(folder / ".stderr");
        return result;
    }

    ProcessRun runCli(const std::vector<std::string>& args, const std::string& prefix = "") {
        std::string command = prefix + " " + quoted(SNAPWICK_CLI_PATH);
        for (const std::string& arg : args) {
            command += " " + quoted(arg);
        }
        return run(command);
    }

    // What the clipboard gives as the type asked for.
    std::string clipboard(const std::string& type) {
        return run("xclip -selection clipboard -o -t " + type).out;
    }

    // Another program copies some text; xclip serves it in the background until it is pasted once.
    void takeTheClipboard() { run("(printf other | xclip -selection clipboard -i -loops 1)"); }

    // The keeper's process id as the program names it.
    static pid_t keeperNamedIn(const std::string& said) {
        std::smatch match;
        const std::regex named("process ([0-9]+) keeps it there");
        return std::regex_search(said, match, named) ? static_cast<pid_t>(std::stoi(match[1])) : -1;
    }

    // Keepers that came to this process and have not ended.
    static int keepersLeft() {
        int left = 0;
        for (const auto& entry : fs::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos) {
                continue;  // not a process
            }
            const std::string stat = fileText(entry.path() / "stat");
            const std::size_t close = stat.rfind(')');
            if (fileText(entry.path() / "cmdline") == std::string("snapwick-cli\0--keep-clipboard\0", 30) &&
                close != std::string::npos && std::stoi(stat.substr(close + 4)) == ::getpid()) {
                ++left;
            }
        }
        return left;
    }

    // Waits for the keeper to end, as it does once the clipboard is taken; its exit status, or -1.
    static int keeperEnds(pid_t keeper) {
        for (int tries = 0; tries < 100; ++tries) {
            int status = 0;
            if (::waitpid(keeper, &status, WNOHANG) == keeper) {
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return -1;
    }
};

TEST_F(CliClipboardTest, ThePictureStaysOnTheClipboardAfterTheProgramEndsUntilSomethingElseIsCopied) {
    const ProcessRun put = runCli({"capture", "--virtual-phone", "--clipboard", "--scale", "3"});
    ASSERT_EQ(put.status, 0) << put.err;
    EXPECT_THAT(put.out,
                ::testing::MatchesRegex("Put the picture \\(384 x 480\\) on the clipboard; process [0-9]+ "
                                        "keeps it there until something else is copied\n"));
    EXPECT_EQ(put.err, "");
    const pid_t keeper = keeperNamedIn(put.out);
    ASSERT_GT(keeper, 0);
    EXPECT_EQ(fileText("/proc/" + std::to_string(keeper) + "/comm"), "snapwick-cli\n");
    EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(keeper) + "/cwd"), "/") << "it keeps no folder busy";

    EXPECT_TRUE(clipboard("image/png") == expectedPng(3)) << "the PNG file, byte for byte";
    // The image itself is offered in the other bitmap types as well.
    const std::string types = clipboard("TARGETS");
    EXPECT_THAT(types, ::testing::HasSubstr("image/png\n"));
    EXPECT_THAT(types, ::testing::HasSubstr("image/bmp\n"));
    EXPECT_EQ(clipboard("image/bmp").substr(0, 2), "BM");
    EXPECT_TRUE(fs::is_empty(folder)) << "no file without -o";

    takeTheClipboard();
    EXPECT_EQ(keeperEnds(keeper), 0);
    EXPECT_EQ(clipboard("UTF8_STRING"), "other");
}

TEST_F(CliClipboardTest, WithOutputTheFileIsWrittenTooAndStandardOutputKeepsThePictureAlone) {
    const ProcessRun both = runCli({"capture", "--virtual-phone", "--clipboard", "-o", "shot.png"});
    ASSERT_EQ(both.status, 0) << both.err;
    EXPECT_THAT(both.out,
                ::testing::StartsWith("Wrote shot.png (128 x 160, png)\nPut the picture (128 x 160) on "
                                      "the clipboard; process "));
    EXPECT_EQ(fileText(folder / "shot.png"), expectedPng(1));
    EXPECT_TRUE(clipboard("image/png") == expectedPng(1));
    const pid_t first = keeperNamedIn(both.out);

    const ProcessRun piped = runCli({"capture", "--virtual-phone", "--clipboard", "-o", "-", "--scale", "2"});
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_TRUE(piped.out == expectedPng(2)) << "standard output holds the picture and nothing else";
    EXPECT_THAT(piped.err,
                ::testing::MatchesRegex("Wrote the picture \\(256 x 320, png\\) to standard output\nPut "
                                        "the picture \\(256 x 320\\) on the clipboard; .*\n"));
    EXPECT_TRUE(clipboard("image/png") == expectedPng(2));
    EXPECT_EQ(keeperEnds(first), 0) << "the second keeper took the clipboard from the first";
    const pid_t second = keeperNamedIn(piped.err);
    takeTheClipboard();
    EXPECT_EQ(keeperEnds(second), 0);
}

TEST_F(CliClipboardTest, ADisplayThatCannotBeReachedIsAnErrorThatNamesTheReason) {
    const ProcessRun failed = runCli({"capture", "--virtual-phone", "--clipboard"}, "env DISPLAY=:4242");
    EXPECT_EQ(failed.status, 4);
    EXPECT_THAT(failed.err,
                ::testing::StartsWith("snapwick-cli: the picture could not be put on the clipboard: "));
    EXPECT_THAT(failed.err, ::testing::HasSubstr("could not connect to display :4242"));
    EXPECT_TRUE(failed.out.empty());
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_EQ(keepersLeft(), 0) << "the keeper that failed is gone";
}

}  // namespace
}  // namespace snapwick
