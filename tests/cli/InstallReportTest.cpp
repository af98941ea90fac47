/*
 * Checks the CSV install report. It covers formatting with a header and CRLF line ends, quoting
 * that survives parsing back, picking the addresses to retry from a written file, and refusing
 * malformed text.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "cli/InstallReport.h"

namespace {

// A field holding a comma is wrapped in quotes, and a quote inside a field is doubled, so "Say
// "hi"" becomes "Say ""hi""".
TEST(InstallReport, FormatsHeaderAndQuotedRows)
{
    const std::string text = FormatInstallReport({
        {"10.0.0.1", "Office, 2nd floor", 2, "succeeded", "installed"},
        {"10.0.0.2", "Say \"hi\"", 4, "connect failed", "no connection"},
    });
    EXPECT_EQ(text,
              "address,device_name,status,status_name,message\r\n"
              "10.0.0.1,\"Office, 2nd floor\",2,succeeded,installed\r\n"
              "10.0.0.2,\"Say \"\"hi\"\"\",4,connect failed,no connection\r\n");
    // Parsing the formatted text back must restore the quoted name unchanged and the numeric
    // status.
    std::vector<ReportRow> rows;
    std::string error;
    ASSERT_TRUE(ParseInstallReport(text, rows, error)) << error;
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].deviceName, "Office, 2nd floor");
    EXPECT_EQ(rows[1].status, 4);
}

TEST(InstallReport, RetryTakesEveryRowThatDidNotSucceed)
{
    // mkstemp replaces the XXXXXX and creates the file, so WriteInstallReport writes into an
    // existing empty file.
    char path[] = "/tmp/vx-cli-report-XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    std::string error;
    ASSERT_TRUE(WriteInstallReport(path,
                                   {
                                       {"10.0.0.1", "", 2, "succeeded", ""},
                                       {"10.0.0.2", "", 0, "not started", ""},
                                       {"10.0.0.3", "", 6, "authentication failed", ""},
                                       {"10.0.0.4", "", 2, "succeeded", ""},
                                       {"10.0.0.5", "", 1, "pending", ""},
                                   },
                                   error))
        << error;
    std::vector<std::string> addresses;
    ASSERT_TRUE(LoadRetryAddresses(path, addresses, error)) << error;
    // Only the rows with status 2 ("succeeded") are left out, and the others come back in file
    // order.
    EXPECT_EQ(addresses, (std::vector<std::string>{"10.0.0.2", "10.0.0.3", "10.0.0.5"}));
    unlink(path);
}

TEST(InstallReport, MalformedReportsAreRejected)
{
    const std::string header = "address,device_name,status,status_name,message\n";
    // In order: empty text, a header missing columns, a non-numeric status, a row of four fields,
    // an octet of 300, and a status with a trailing space.
    const std::string cases[] = {
        "",
        "address,status\n10.0.0.1,2\n",
        header + "10.0.0.1,,two,x,y\n",
        header + "10.0.0.1,,2,x\n",
        header + "10.0.0.300,,2,x,y\n",
        header + "10.0.0.1,,2 ,x,y\n",
    };
    for (const std::string& text : cases) {
        std::vector<ReportRow> rows;
        std::string error;
        EXPECT_FALSE(ParseInstallReport(text, rows, error)) << text;
    }
}

}  // namespace
