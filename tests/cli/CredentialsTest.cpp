/*
 * Checks how credentials are read from CSV and the environment, and how BuildTargetList merges
 * them into one TargetDevice per address. The environment is supplied through a lookup function
 * that returns nullptr for an unset name, so no test touches the process environment. For a
 * device, a file row's non-empty cells take precedence over the environment's. The '*' row is used
 * only for addresses without a row of their own. hasCredentials and credentialsGiven are separate
 * results and can differ for the same input.
 */
#include <gtest/gtest.h>

#include <map>

#include "cli/Credentials.h"

namespace {

// Header line put in front of every CSV built here; each row after it has four cells in this
// order.
const char* kHeader = "address,admin_id,admin_pin,remote_pin\n";

// Uses EXPECT rather than ASSERT, so a failed parse is reported and the file is still returned.
CredentialsFile MustParse(const std::string& text)
{
    CredentialsFile file;
    std::string error;
    EXPECT_TRUE(ParseCredentialsCsv(text, file, error)) << error;
    return file;
}

TEST(CredentialsCsv, UnreadableFileIsAnError)
{
    CredentialsFile file;
    std::string error;
    EXPECT_FALSE(LoadCredentialsFile("/nonexistent/creds.csv", file, error));
    EXPECT_NE(error.find("/nonexistent/creds.csv"), std::string::npos);
    // A directory path is refused as well as a missing file.
    EXPECT_FALSE(LoadCredentialsFile("/", file, error));
}

class CredentialMerge : public ::testing::Test {
protected:
    // The lambda looks names up in the copied map; the returned c_str pointers stay valid while
    // vars exists, which covers the whole call.
    CredentialTexts Env(std::map<std::string, std::string> vars)
    {
        CredentialTexts defaults;
        std::string error;
        EXPECT_TRUE(CredentialsFromEnvironment(
            [&](const char* name) -> const char* {
                auto it = vars.find(name);
                return it == vars.end() ? nullptr : it->second.c_str();
            },
            defaults, error));
        return defaults;
    }
    std::vector<TargetDevice> Build(const std::vector<std::string>& addresses, const CredentialsFile* file,
                                    const CredentialTexts& defaults)
    {
        std::vector<TargetDevice> targets;
        std::string error;
        EXPECT_TRUE(BuildTargetList(addresses, file, defaults, targets, error)) << error;
        return targets;
    }
};

TEST_F(CredentialMerge, EnvironmentAloneGivesEveryDeviceCredentials)
{
    const CredentialTexts env = Env({{"VX_ADMIN_PIN", "1234"}});
    // A repeated address is kept once, at its first position.
    const auto targets = Build({"10.0.0.2", "10.0.0.1", "10.0.0.2"}, nullptr, env);
    ASSERT_EQ(targets.size(), 2u);  // repeated address listed once, order kept
    EXPECT_EQ(targets[0].address, "10.0.0.2");
    EXPECT_EQ(targets[1].address, "10.0.0.1");
    for (const auto& t : targets) {
        EXPECT_TRUE(t.hasCredentials);
        EXPECT_EQ(t.credentials.adminPin, "1234");
        EXPECT_EQ(t.credentials.adminId, "");
    }
}

TEST_F(CredentialMerge, NothingAnywhereMeansNoCredentials)
{
    // A variable set to an empty text gives no credentials here, yet the same environment counts
    // as credentials given in CredentialsCountAsGiven below.
    const CredentialTexts env = Env({{"VX_ADMIN_ID", ""}});
    const auto targets = Build({"10.0.0.1"}, nullptr, env);
    ASSERT_EQ(targets.size(), 1u);
    EXPECT_FALSE(targets[0].hasCredentials);
}

TEST_F(CredentialMerge, FileRowOverridesDefaultsCellByCell)
{
    const CredentialsFile file = MustParse(std::string(kHeader) +
                                           "10.0.0.1,,row-pin,\n"
                                           "10.0.0.3,,,\n");
    const CredentialTexts env = Env({{"VX_ADMIN_ID", "envid"}, {"VX_ADMIN_PIN", "envpin"}, {"VX_REMOTE_PIN", "envr"}});
    const auto targets = Build({"10.0.0.1", "10.0.0.2"}, &file, env);
    ASSERT_EQ(targets.size(), 2u);  // 10.0.0.3 from the file is ignored
    EXPECT_EQ(targets[0].credentials.adminId, "envid");
    EXPECT_EQ(targets[0].credentials.adminPin, "row-pin");
    // The row's empty cells fall through to the environment's values, one cell at a time.
    EXPECT_EQ(targets[0].credentials.remotePin, "envr");
    EXPECT_EQ(targets[1].credentials.adminPin, "envpin");
}

TEST_F(CredentialMerge, FileAddressesAreTheListWhenNoneGiven)
{
    const CredentialsFile file = MustParse(std::string(kHeader) +
                                           "10.0.0.9,a,p,\n"
                                           "10.0.0.10,,,\n");
    // With no addresses given, the file's rows supply the list; a row whose cells are all empty
    // yields a device without credentials.
    const auto targets = Build({}, &file, CredentialTexts());
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0].address, "10.0.0.9");
    EXPECT_TRUE(targets[0].hasCredentials);
    EXPECT_EQ(targets[1].address, "10.0.0.10");
    EXPECT_FALSE(targets[1].hasCredentials);
}

TEST_F(CredentialMerge, TheDefaultRowIsForDevicesWithoutARow)
{
    const CredentialsFile file = MustParse(std::string(kHeader) +
                                           "*,star,star-pin,\n"
                                           "10.0.0.1,,row-pin,\n");
    const CredentialTexts env = Env({{"VX_ADMIN_ID", "envid"}, {"VX_REMOTE_PIN", "envr"}});
    const auto targets = Build({"10.0.0.1", "10.0.0.2"}, &file, env);
    ASSERT_EQ(targets.size(), 2u);
    // A row of its own: its cells over the environment's, the default row unused.
    EXPECT_EQ(targets[0].credentials.adminId, "envid");
    EXPECT_EQ(targets[0].credentials.adminPin, "row-pin");
    // No row: the default row's cells over the environment's.
    EXPECT_EQ(targets[1].credentials.adminId, "star");
    EXPECT_EQ(targets[1].credentials.adminPin, "star-pin");
    EXPECT_EQ(targets[1].credentials.remotePin, "envr");

    // As the list of devices, the file's default row adds none.
    const auto listed = Build({}, &file, CredentialTexts());
    // The '*' row is not an address, so it adds no device to the list.
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].address, "10.0.0.1");
}

// Whether a device was given credentials: what install requires before it
// contacts the device.
TEST_F(CredentialMerge, CredentialsCountAsGiven)
{
    // askPin stands for --ask-pin, which counts as credentials given for every device.
    struct Case {
        std::map<std::string, std::string> env;
        bool askPin;
        std::string file;  // rows after the header
        bool given;
    };
    const Case cases[] = {
        {{}, false, "", false},
        {{{"VX_ADMIN_ID", ""}}, false, "", true},
        {{{"VX_ADMIN_PIN", ""}, {"VX_REMOTE_PIN", ""}}, false, "", false},
        {{{"VX_ADMIN_PIN", "1"}}, false, "", true},
        {{{"VX_REMOTE_PIN", "1"}}, false, "", true},
        {{}, true, "", true},
        {{}, false, "10.0.0.1,,,\n", true},
        {{}, false, "10.0.0.2,a,1,\n", false},
        {{}, false, "10.0.0.2,a,1,\n*,,,\n", true},
    };
    for (const Case& c : cases) {
        const CredentialsFile file = MustParse(std::string(kHeader) + c.file);
        const bool envGiven = EnvironmentGivesCredentials([&](const char* name) -> const char* {
            auto it = c.env.find(name);
            return it == c.env.end() ? nullptr : it->second.c_str();
        });
        std::vector<TargetDevice> targets;
        std::string error;
        // Whether the environment gave credentials is computed separately and passed as the last
        // argument, together with askPin.
        ASSERT_TRUE(BuildTargetList({"10.0.0.1"}, &file, Env(c.env), targets, error, envGiven || c.askPin));
        EXPECT_EQ(targets[0].credentialsGiven, c.given) << c.file << " ask-pin " << c.askPin;
        // MissingCredentialsProblem must be empty exactly when the device counts as given.
        EXPECT_EQ(MissingCredentialsProblem(targets).empty(), c.given);
    }
    std::vector<TargetDevice> targets;
    std::string error;
    // Three devices with nothing given: the message names the first address and counts the others,
    // says nothing was contacted, and lists every way to supply credentials.
    ASSERT_TRUE(BuildTargetList({"10.0.0.1", "10.0.0.2", "10.0.0.3"}, nullptr, CredentialTexts(), targets, error));
    const std::string problem = MissingCredentialsProblem(targets);
    for (const char* part : {"10.0.0.1 and 2 other device(s)", "nothing was contacted", "VX_ADMIN_ID", "--ask-pin",
                             "--credentials", "'*'"})
        EXPECT_NE(problem.find(part), std::string::npos) << part << ": " << problem;
}

TEST_F(CredentialMerge, NoDeviceAtAllIsAnError)
{
    // A file with only the header and no addresses leaves no device, which is an error either way.
    const CredentialsFile empty = MustParse(kHeader);
    std::vector<TargetDevice> targets;
    std::string error;
    EXPECT_FALSE(BuildTargetList({}, &empty, CredentialTexts(), targets, error));
    EXPECT_FALSE(BuildTargetList({}, nullptr, CredentialTexts(), targets, error));
}

TEST_F(CredentialMerge, EnvironmentValueThatIsNotUtf8IsRejected)
{
    CredentialTexts defaults;
    std::string error;
    // The value is a single byte 0xFF, which is not valid UTF-8; the error must name the variable.
    EXPECT_FALSE(CredentialsFromEnvironment(
        [](const char* name) -> const char* { return std::string(name) == "VX_ADMIN_PIN" ? "\xff" : nullptr; },
        defaults, error));
    EXPECT_NE(error.find("VX_ADMIN_PIN"), std::string::npos);
}

}  // namespace
