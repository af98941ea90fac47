/*
 * Tests ParseCredentialsCsv, which reads address, admin_id, admin_pin and remote_pin columns into
 * a CredentialsFile. The result holds addresses in file order, rows keyed by address, an optional
 * default row keyed "*", and warnings. Errors and warnings give line numbers but must never repeat
 * cell contents.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jobs/CredentialsCsv.h"

namespace {

const char* kHeader = "address,admin_id,admin_pin,remote_pin\n";

// Records a failure but still returns the file, so the calling test keeps going.
CredentialsFile MustParse(const std::string& text)
{
    CredentialsFile file;
    std::string error;
    EXPECT_TRUE(ParseCredentialsCsv(text, file, error)) << error;
    return file;
}

TEST(CredentialsCsv, ReadsRowsWithBomCrlfAndQuotes)
{
    // Header names match regardless of case after a UTF-8 BOM. Quoted cells keep their commas, and
    // doubled quotes become one quote.
    const CredentialsFile file = MustParse("\xEF\xBB\xBF"
                                           "Address,Admin_ID,Admin_PIN,Remote_PIN\r\n"
                                           "10.0.0.9,admin,\"12,34\",\r\n"
                                           "10.0.0.10,\"\xe7\xae\xa1\xe7\x90\x86\",\"\"\"q\"\"\",r1\r\n");
    ASSERT_EQ(file.addresses, (std::vector<std::string> {"10.0.0.9", "10.0.0.10"}));
    const CredentialTexts& a = file.rows.at("10.0.0.9");
    EXPECT_EQ(a.adminId, "admin");
    EXPECT_EQ(a.adminPin, "12,34");
    // An empty last cell gives an empty remote PIN.
    EXPECT_EQ(a.remotePin, "");
    const CredentialTexts& b = file.rows.at("10.0.0.10");
    EXPECT_EQ(b.adminId, "\xe7\xae\xa1\xe7\x90\x86");
    EXPECT_EQ(b.adminPin, "\"q\"");
    EXPECT_EQ(b.remotePin, "r1");
}

TEST(CredentialsCsv, RejectsMalformedFilesWithoutEchoingSecrets)
{
    // Each text must fail. Cases include empty input, a missing or renamed column, short or long
    // rows, a bad address, duplicate addresses or "*" rows, an open quote, invalid UTF-8, "**" and
    // a short default row. Each case puts "secret" in a cell so the checks below can show it is
    // never echoed.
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
        std::string(kHeader) + "*,admin,secret,x\n10.0.0.1,a,b,c\n*,admin,secret,y\n",
        std::string(kHeader) + "**,admin,secret,x\n",
        std::string(kHeader) + "*,admin,secret\n",
    };
    for (const std::string& text : cases) {
        CredentialsFile file;
        std::string error;
        EXPECT_FALSE(ParseCredentialsCsv(text, file, error)) << text;
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(error.find("secret"), std::string::npos) << error;
    }
}

TEST(CredentialsCsv, TheDefaultRowIsNoAddress)
{
    const CredentialsFile file = MustParse(std::string(kHeader) +
                                           "10.0.0.1,a,1,\n"
                                           "*,admin, 1234,r\n");
    // The "*" row is kept apart and appears in neither addresses nor rows.
    EXPECT_EQ(file.addresses, (std::vector<std::string> {"10.0.0.1"}));
    EXPECT_EQ(file.rows.count("*"), 0u);
    ASSERT_TRUE(file.defaultRow.has_value());
    EXPECT_EQ(file.defaultRow->adminId, "admin");
    EXPECT_EQ(file.defaultRow->adminPin, " 1234");
    EXPECT_EQ(file.defaultRow->remotePin, "r");
    ASSERT_EQ(file.warnings.size(), 1u);  // its cells are checked as a device's are
    EXPECT_NE(file.warnings[0].find("line 3: the admin_pin cell"), std::string::npos) << file.warnings[0];

    EXPECT_FALSE(MustParse(std::string(kHeader) + "10.0.0.1,a,1,\n").defaultRow.has_value());

    CredentialsFile twice;
    std::string error;
    EXPECT_FALSE(ParseCredentialsCsv(std::string(kHeader) + "*,a,1,\n10.0.0.1,a,1,\n*,b,2,\n", twice, error));
    EXPECT_NE(error.find("line 4"), std::string::npos) << error;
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

}  // namespace
