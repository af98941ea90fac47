// The package path search shared by the package page, the installation and
// the command line; the command line's file check; the streaming SHA-256.
#include "platform/PackagePath.h"
#include "platform/Sha256.h"
#include "harness/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <unistd.h>

namespace {

class PackageFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::ofstream(m_dir.File("orvanta.bin")) << "package";
        std::ofstream(m_dir.File("empty.bin"));
        ASSERT_EQ(::mkdir(m_dir.File("folder").c_str(), 0700), 0);
        ASSERT_EQ(::symlink("nowhere.bin", m_dir.File("dangling.bin").c_str()), 0);
    }
    vx::test::TempDir m_dir {"vx_package"};
};

TEST_F(PackageFileTest, SearchFindsEntriesAndFirstWildcardMatch)
{
    const struct {
        std::string path;  // relative to the scratch folder unless absolute
        bool found;
    } cases[] = {
        {"orvanta.bin", true},          {"folder", true},  // a folder is an entry too
        {"dangling.bin", true},                            // so is a link that leads nowhere
        {"missing.bin", false},         {"*.bin", true},  {"orv?nta.bin", true}, {"*.zip", false},
        {"fold*/x.bin", false},  // no wildcard in a folder name
        {"missing/orvanta.bin", false}, {"", false},
    };
    for (const auto& c : cases) {
        const std::string path = c.path.empty() ? "" : m_dir.File(c.path);
        EXPECT_EQ(PackagePathFound(path), c.found) << c.path;
    }
    EXPECT_FALSE(PackagePathFound(m_dir.File(std::string("orvanta.bin\0x", 13))));  // a NUL inside
}

TEST_F(PackageFileTest, FileCheckSaysWhatIsWrong)
{
    const struct {
        std::string name;
        PackageFileProblem problem;
    } cases[] = {
        {"orvanta.bin", PackageFileProblem::None},
        {"missing.bin", PackageFileProblem::NotFound},
        {"dangling.bin", PackageFileProblem::NotFound},
        {"*.bin", PackageFileProblem::NotFound},  // the file check takes the name as it stands
        {"folder", PackageFileProblem::NotRegularFile},
        {"empty.bin", PackageFileProblem::Empty},
    };
    for (const auto& c : cases) {
        PackageFileFacts facts;
        EXPECT_EQ(CheckPackageFile(m_dir.File(c.name), facts), c.problem) << c.name;
    }
    PackageFileFacts facts;
    ASSERT_EQ(CheckPackageFile(m_dir.File("folder/../orvanta.bin"), facts), PackageFileProblem::None);
    EXPECT_EQ(facts.absolute, m_dir.File("orvanta.bin"));
    EXPECT_EQ(facts.size, 7u);
}

TEST_F(PackageFileTest, Sha256OfFileStreamsTheWholeFile)
{
    std::string hex;
    ASSERT_TRUE(Sha256OfFile(m_dir.File("empty.bin"), hex));
    EXPECT_EQ(hex, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // More than one read's worth: one million 'a's (FIPS 180-2's long vector).
    std::ofstream(m_dir.File("long.bin")) << std::string(1000000, 'a');
    ASSERT_TRUE(Sha256OfFile(m_dir.File("long.bin"), hex));
    EXPECT_EQ(hex, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");

    std::string error;
    hex = "kept";
    EXPECT_FALSE(Sha256OfFile(m_dir.File("missing.bin"), hex, &error));
    EXPECT_EQ(hex, "kept");
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(Sha256OfFile(m_dir.File("folder"), hex, &error));  // opens, but cannot be read
}

}  // namespace
