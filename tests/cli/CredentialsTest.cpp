#include <gtest/gtest.h>

#include <map>

#include "cli/Credentials.h"

namespace {

const char* kHeader = "address,admin_id,admin_pin,remote_pin\n";

CredentialsFile MustParse(const std::string& text)
{
    CredentialsFile file;
    std::string error;
    EXPECT_TRUE(ParseCredentialsCsv(text, file, error)) << error;
    return file;
}

TEST(CredentialsCsv, ReadsRowsWithBomCrlfAndQuotes)
{
    const CredentialsFile file = MustParse("\xEF\xBB\xBF"
                                           "Address,Admin_ID,Admin_PIN,Remote_PIN\r\n"
                                           "10.0.0.9,admin,\"12,34\",\r\n"
                                           "10.0.0.10,\"\xe7\xae\xa1\xe7\x90\x86\",\"\"\"q\"\"\",r1\r\n");
    ASSERT_EQ(file.addresses, (std::vector<std::string> {"10.0.0.9", "10.0.0.10"}));
    const CredentialTexts& a = file.rows.at("10.0.0.9");
    EXPECT_EQ(a.adminId, "admin");
    EXPECT_EQ(a.adminPin, "12,34");
    EXPECT_EQ(a.remotePin, "");
    const CredentialTexts& b = file.rows.at("10.0.0.10");
    EXPECT_EQ(b.adminId, "\xe7\xae\xa1\xe7\x90\x86");
    EXPECT_EQ(b.adminPin, "\"q\"");
    EXPECT_EQ(b.remotePin, "r1");
}

TEST(CredentialsCsv, RejectsMalformedFilesWithoutEchoingSecrets)
{
    const std::string cases[] = {
        "",
        "address,admin_id,admin_pin\n",
        "ip,admin_id,admin_pin,remote_pin\n",
        std::string(kHeader) + "10.0.0.1,admin,secret\n",
        std::string(kHeader) + "10.0.0.1,admin,secret,x,y\n",
        std::string(kHeader) + "secret,admin,pin,x\n",
        std::string(kHeader) + "10.0.0.1,admin,secret,x\n10.0.0.1,admin,secret,y\n",
        std::string(kHeader) + "10.0.0.1,admin,\"secret,x\n",
        std::string(kHeader) + "10.0.0.1,admin,secret\xfe,x\n",
    };
    for (const std::string& text : cases) {
        CredentialsFile file;
        std::string error;
        EXPECT_FALSE(ParseCredentialsCsv(text, file, error)) << text;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find("secret"), std::string::npos) << error;
    }
}

TEST(CredentialsCsv, CommentLinesAndBlankEdgedCells)
{
    const CredentialsFile file = MustParse("# site A\n" + std::string(kHeader) +
                                           "# floor 2\n"
                                           "10.0.0.1,admin, secret,\n"
                                           "10.0.0.2,\"ad\n# not a comment\",1234,r \n");
    ASSERT_EQ(file.addresses, (std::vector<std::string> {"10.0.0.1", "10.0.0.2"}));
    EXPECT_EQ(file.rows.at("10.0.0.1").adminPin, " secret");  // blanks are part of the PIN
    EXPECT_EQ(file.rows.at("10.0.0.2").adminId, "ad\n# not a comment");
    ASSERT_EQ(file.warnings.size(), 2u);
    EXPECT_NE(file.warnings[0].find("line 4: the admin_pin cell"), std::string::npos) << file.warnings[0];
    EXPECT_NE(file.warnings[1].find("line 5: the remote_pin cell"), std::string::npos) << file.warnings[1];
    for (const std::string& w : file.warnings)
        EXPECT_EQ(w.find("secret"), std::string::npos);
}

TEST(CredentialsCsv, UnreadableFileIsAnError)
{
    CredentialsFile file;
    std::string error;
    EXPECT_FALSE(LoadCredentialsFile("/nonexistent/creds.csv", file, error));
    EXPECT_NE(error.find("/nonexistent/creds.csv"), std::string::npos);
    EXPECT_FALSE(LoadCredentialsFile("/", file, error));
}

class CredentialMerge : public ::testing::Test {
protected:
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
    EXPECT_EQ(targets[0].credentials.remotePin, "envr");
    EXPECT_EQ(targets[1].credentials.adminPin, "envpin");
}

TEST_F(CredentialMerge, FileAddressesAreTheListWhenNoneGiven)
{
    const CredentialsFile file = MustParse(std::string(kHeader) +
                                           "10.0.0.9,a,p,\n"
                                           "10.0.0.10,,,\n");
    const auto targets = Build({}, &file, CredentialTexts());
    ASSERT_EQ(targets.size(), 2u);
    EXPECT_EQ(targets[0].address, "10.0.0.9");
    EXPECT_TRUE(targets[0].hasCredentials);
    EXPECT_EQ(targets[1].address, "10.0.0.10");
    EXPECT_FALSE(targets[1].hasCredentials);
}

TEST_F(CredentialMerge, NoDeviceAtAllIsAnError)
{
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
    EXPECT_FALSE(CredentialsFromEnvironment(
        [](const char* name) -> const char* { return std::string(name) == "VX_ADMIN_PIN" ? "\xff" : nullptr; },
        defaults, error));
    EXPECT_NE(error.find("VX_ADMIN_PIN"), std::string::npos);
}

}  // namespace
