#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "common/Errors.h"
#include "phonelink/MemoryRegistry.h"
#include "phonelink/RegistryReader.h"
#include "support/CaseName.h"
#include "support/ErrorText.h"

namespace snapwick {
namespace {

using ::testing::ElementsAre;
using testing::errorText;

class RegistryReaderTest : public ::testing::Test {
  protected:
    MemoryRegistry registry;
    RegistryReader reader{registry};
};

TEST_F(RegistryReaderTest, BackslashOpensFromTheRootAndAnythingElseBelowTheCurrentKey) {
    registry.addKey("A\\B\\C");
    registry.addKey("B\\C");
    registry.setString("A\\B\\C", "Where", "under A");
    registry.setString("B\\C", "Where", "at the root");

    ASSERT_TRUE(reader.OpenKeyReadOnly("\\A"));
    ASSERT_TRUE(reader.OpenKeyReadOnly("B"));
    ASSERT_TRUE(reader.OpenKeyReadOnly("C"));
    EXPECT_EQ(reader.ReadString("Where"), "under A");
    ASSERT_TRUE(reader.OpenKeyReadOnly("\\B\\C"));
    EXPECT_EQ(reader.ReadString("Where"), "at the root");
}

TEST_F(RegistryReaderTest, FailedOpenKeepsTheCurrentKey) {
    registry.setString("A", "Name", "a");
    ASSERT_TRUE(reader.OpenKeyReadOnly("\\A"));
    EXPECT_FALSE(reader.OpenKeyReadOnly("Missing"));
    EXPECT_EQ(reader.ReadString("Name"), "a");
}

TEST_F(RegistryReaderTest, AccessLevelsAreTriedInOrderAndNeverForWriting) {
    registry.addKey("Locked");
    registry.refuseAccess("Locked", reg::KEY_READ);
    registry.refuseAccess("Locked", reg::READ_CONTROL | reg::KEY_QUERY_VALUE | reg::KEY_ENUMERATE_SUB_KEYS);
    EXPECT_TRUE(reader.OpenKeyReadOnly("\\Locked"));
    EXPECT_THAT(registry.accessRequested(), ElementsAre(0x20019u, 0x20009u, 0x0001u));

    registry.refuseAllAccess("Shut");
    EXPECT_FALSE(reader.OpenKeyReadOnly("\\Shut"));
    EXPECT_EQ(registry.accessRequested().size(), 6u);
}

TEST_F(RegistryReaderTest, KeyNamesComeInRegistryOrder) {
    for (const char* name : {"Zeta", "alpha", "Mid"}) {
        registry.addKey(std::string("K\\") + name);
    }
    ASSERT_TRUE(reader.OpenKeyReadOnly("\\K"));
    EXPECT_THAT(reader.GetKeyNames(), ElementsAre("Zeta", "alpha", "Mid"));
    registry.failKeyInfo("K");
    EXPECT_TRUE(reader.GetKeyNames().empty());
}

struct StringCase {
    const char* what;
    std::uint32_t type;
    std::vector<std::uint8_t> data;
    std::string expected;
};

void PrintTo(const StringCase& c, std::ostream* out) {
    *out << testing::CaseName(c.what);
}

class ReadStringTest : public RegistryReaderTest, public ::testing::WithParamInterface<StringCase> {};

TEST_P(ReadStringTest, ReadsTextUpToTheFirstNul) {
    registry.setValue("K", "V", GetParam().type, GetParam().data);
    ASSERT_TRUE(reader.OpenKeyReadOnly("\\K"));
    EXPECT_EQ(reader.ReadString("V"), GetParam().expected) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Values, ReadStringTest,
    ::testing::Values(StringCase{"plain", reg::REG_SZ, {'a', 'b', 0}, "ab"},
                      StringCase{"no terminator", reg::REG_SZ, {'a', 'b'}, "ab"},
                      StringCase{"embedded NUL", reg::REG_SZ, {'a', 0, 'b', 0}, "a"},
                      StringCase{"never expanded", reg::REG_EXPAND_SZ, {'%', 'X', '%', 0}, "%X%"},
                      StringCase{"empty data of another type", reg::REG_DWORD, {}, ""}),
    ::testing::PrintToStringParamName());

TEST_F(RegistryReaderTest, MissingValueReadsEmpty) {
    registry.addKey("K");
    ASSERT_TRUE(reader.OpenKeyReadOnly("\\K"));
    EXPECT_EQ(reader.ReadString("Nothing"), "");
}

TEST_F(RegistryReaderTest, ValuesOfOtherTypesAndFailedReadsRaise) {
    registry.setValue("K", "Multi", reg::REG_MULTI_SZ, {'a', 0, 'b', 0, 0});
    registry.setValue("K", "Number", reg::REG_DWORD, {1, 0, 0, 0});
    registry.setValue("K", "Binary", reg::REG_BINARY, {1});
    registry.setString("K", "Broken", "text");
    registry.failDataRead("K", "Broken");
    ASSERT_TRUE(reader.OpenKeyReadOnly("\\K"));
    for (const std::string name : {"Multi", "Number", "Binary"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(errorText<ERegistryException>([&] { reader.ReadString(name); }),
                  "Invalid data type for '" + name + "'");
    }
    EXPECT_EQ(errorText<ERegistryException>([&] { reader.ReadString("Broken"); }),
              "Failed to get data for 'Broken'");
}

TEST(OverlayRegistryTest, KeysOfBothAreSeenAndTheOverlayAddsOnlyWhatTheBaseLacks) {
    MemoryRegistry base;
    MemoryRegistry overlay;
    base.setString("E\\Dev1\\I", "DeviceDesc", "real");
    overlay.setString("E\\Dev2\\I", "DeviceDesc", "virtual");
    overlay.addKey("E\\DEV1");
    OverlayRegistry both(base, overlay);
    RegistryReader reader(both);

    ASSERT_TRUE(reader.OpenKeyReadOnly("\\E"));
    EXPECT_THAT(reader.GetKeyNames(), ElementsAre("Dev1", "Dev2"));
    ASSERT_TRUE(reader.OpenKeyReadOnly("\\E\\Dev2\\I"));
    EXPECT_EQ(reader.ReadString("DeviceDesc"), "virtual");
    ASSERT_TRUE(reader.OpenKeyReadOnly("\\E\\Dev1\\I"));
    EXPECT_EQ(reader.ReadString("DeviceDesc"), "real");
    EXPECT_FALSE(reader.OpenKeyReadOnly("\\E\\Dev3"));
}

// A platform key that refuses some of the read levels, and the same key name in the overlay: the platform is
// asked for each level exactly as it is when no overlay is there, and its subkeys are seen whenever one level
// is granted.
struct RefusalCase {
    const char* name;
    std::vector<std::uint32_t> refused;
    bool allRefused;
    std::vector<std::string> keysSeen;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

class OverlayAccessTest : public ::testing::TestWithParam<RefusalCase> {
  protected:
    static void arrange(MemoryRegistry& platform) {
        platform.addKey("E\\Real");
        for (const std::uint32_t access : GetParam().refused) {
            platform.refuseAccess("E", access);
        }
        if (GetParam().allRefused) {
            platform.refuseAllAccess("E");
        }
    }
};

TEST_P(OverlayAccessTest, ThePlatformIsAskedForEachLevelAsWithoutTheOverlay) {
    MemoryRegistry alone;
    arrange(alone);
    RegistryReader(alone).OpenKeyReadOnly("\\E");

    MemoryRegistry platform;
    arrange(platform);
    MemoryRegistry overlay;
    overlay.addKey("E\\Virtual");
    OverlayRegistry both(platform, overlay);
    RegistryReader reader(both);
    ASSERT_TRUE(reader.OpenKeyReadOnly("\\E"));

    EXPECT_EQ(platform.accessRequested(), alone.accessRequested());
    EXPECT_EQ(reader.GetKeyNames(), GetParam().keysSeen);
}

constexpr std::uint32_t kMiddleLevel = reg::READ_CONTROL | reg::KEY_QUERY_VALUE | reg::KEY_ENUMERATE_SUB_KEYS;

INSTANTIATE_TEST_SUITE_P(
    Levels, OverlayAccessTest,
    ::testing::Values(RefusalCase{"NothingRefused", {}, false, {"Real", "Virtual"}},
                      RefusalCase{"KeyReadRefused", {reg::KEY_READ}, false, {"Real", "Virtual"}},
                      RefusalCase{
                          "OnlyQueryValueGranted", {reg::KEY_READ, kMiddleLevel}, false, {"Real", "Virtual"}},
                      RefusalCase{"EveryLevelRefused", {}, true, {"Virtual"}}),
    [](const ::testing::TestParamInfo<RefusalCase>& row) { return row.param.name; });

}  // namespace
}  // namespace snapwick
