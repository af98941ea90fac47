// The option list against everything that describes it: each subcommand's
// help, the bash completion and the man page.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "cli/CommandLine.h"

namespace {

// Reads a file under the directory named by VX_CLI_SOURCE_DIR. A file that cannot be opened gives
// an empty string, so a later search in the text fails instead of throwing.
std::string ReadSource(const std::string& name)
{
    std::ifstream in(std::string(VX_CLI_SOURCE_DIR) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// An option applies to a subcommand when that subcommand's bit is set in the option's commands
// mask.
bool Takes(const CliOptionSpec& o, Subcommand c)
{
    return (o.commands & SubcommandBit(c)) != 0;
}

// The words of a shell string: "--a --b" -> {"--a", "--b"}.
std::set<std::string> Words(const std::string& text)
{
    std::set<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;)
        words.insert(w);
    return words;
}

// "--max-failures" as the man page writes it: "\-\-max\-failures".
std::string ManName(const std::string& name)
{
    // The replacement holds no $, so each hyphen is copied out as a backslash and a hyphen.
    return std::regex_replace(name, std::regex("-"), "\\-");
}

// Returns the text from the ".SH title" line up to the newline before the next .SH heading, or to
// the end for the last section. An absent title gives "".
std::string ManSection(const std::string& page, const std::string& title)
{
    const auto start = page.find(".SH " + title + "\n");
    if (start == std::string::npos)
        return "";
    // Searching from start + 1 skips the section's own heading.
    const auto end = page.find("\n.SH ", start + 1);
    return page.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// Each option a subcommand takes must appear in that subcommand's help as a label with two spaces
// before it and one after. The label is "short, long VALUE", with the short name and the value
// name each present only when the table has one.
TEST(CliOptionTable, HelpListsEveryOptionOfItsSubcommand)
{
    for (Subcommand c : AllSubcommands()) {
        const std::string help = UsageText(c);
        for (const CliOptionSpec& o : CliOptionTable()) {
            if (!Takes(o, c))
                continue;
            std::string label = std::string(o.name) + (o.valueName ? std::string(" ") + o.valueName : "");
            if (o.shortName)
                label = std::string(o.shortName) + ", " + label;
            // The surrounding spaces keep one option's label from matching inside a longer one.
            EXPECT_NE(help.find("  " + label + " "), std::string::npos) << SubcommandName(c) << ": " << label;
        }
    }
}

// Gives each option to each subcommand, adding the value "1" when the option needs one. The parser
// must refuse exactly the options the table does not give that subcommand. Other errors, such as a
// missing address, do not count as a refusal.
TEST(CliOptionTable, EachSubcommandParsesExactlyItsOptions)
{
    for (Subcommand c : AllSubcommands()) {
        for (const CliOptionSpec& o : CliOptionTable()) {
            std::vector<std::string> args = {SubcommandName(c), o.name};
            if (o.valueName)
                args.push_back("1");
            CliOptions options;
            std::string error;
            ParseCommandLine(args, options, error);
            // A refusal is recognised only by these two message fragments, so rewording either
            // parser error breaks this test.
            const bool refused =
                error.find("does not apply") != std::string::npos || error.find("unknown option") != std::string::npos;
            EXPECT_EQ(refused, !Takes(o, c)) << SubcommandName(c) << " " << o.name << ": " << error;
        }
    }
}

// The general help, each subcommand's help and the man page's EXIT STATUS section must each
// contain all five codes, each followed by a space.
TEST(CliOptionTable, HelpAndManPageListEveryExitStatus)
{
    std::vector<std::string> texts = {UsageText(Subcommand::None),
                                      ManSection(ReadSource("vxinstall-cli.1"), "EXIT STATUS")};
    for (Subcommand c : AllSubcommands())
        texts.push_back(UsageText(c));
    for (const std::string& text : texts)
        for (const char* status : {"0 ", "1 ", "2 ", "129 ", "130 "})
            EXPECT_NE(text.find(status), std::string::npos) << status << " missing from:\n" << text;
}

TEST(CliOptionTable, CompletionOffersEachSubcommandItsOptions)
{
    const std::string script = ReadSource("completion/vxinstall-cli");
    std::smatch m;
    // The shared option words every subcommand is offered.
    ASSERT_TRUE(std::regex_search(script, m, std::regex("local opts=\"([^\"]*)\"")));
    const std::set<std::string> common = Words(m[1]);
    std::set<std::string> valueOptions;
    for (Subcommand c : AllSubcommands()) {
        // A subcommand with no "name) opts+=" arm in the script is offered only the shared words.
        std::set<std::string> offered = common;
        const std::regex own(std::string("\\n\\s*") + SubcommandName(c) + "\\) opts\\+=\"([^\"]*)\"");
        if (std::regex_search(script, m, own))
            for (const std::string& w : Words(m[1]))
                offered.insert(w);
        std::set<std::string> expected;
        for (const CliOptionSpec& o : CliOptionTable()) {
            if (!Takes(o, c))
                continue;
            expected.insert(o.name);
            if (o.shortName)
                expected.insert(o.shortName);
            if (o.valueName)
                valueOptions.insert(o.name);
        }
        EXPECT_EQ(offered, expected) << SubcommandName(c);
    }
    // Options that take a value complete the value, not another option.
    ASSERT_TRUE(std::regex_search(script, m, std::regex("case \\$prev in([\\s\\S]*?)esac")));
    std::set<std::string> completedValues;
    const std::string cases = m[1];
    // Every --name inside that block counts, including any that appear in the completion commands
    // themselves.
    const std::regex optionName("--[a-z-]+");
    for (std::sregex_iterator it(cases.begin(), cases.end(), optionName), end; it != end; ++it)
        completedValues.insert(it->str());
    EXPECT_EQ(completedValues, valueOptions);
}

TEST(CliOptionTable, ManPageDescribesEveryOption)
{
    const std::string options = ManSection(ReadSource("vxinstall-cli.1"), "OPTIONS");
    ASSERT_FALSE(options.empty());
    std::set<std::string> described;
    for (const CliOptionSpec& o : CliOptionTable()) {
        // Value options need ".BI name \" VALUE\"". Options with a short name need ".BR short \",
        // \" name". All others need ".B name". Each entry must directly follow a ".TP" line.
        std::string entry = o.valueName
            ? ".BI " + ManName(o.name) + " \" " + o.valueName + "\""
            : (o.shortName ? ".BR " + ManName(o.shortName) + " \", \" " : ".B ") + ManName(o.name);
        EXPECT_NE(options.find(".TP\n" + entry + "\n"), std::string::npos) << entry;
        described.insert(ManName(o.name));
    }
    // And no entry for an option the program does not take.
    const std::regex entryName("\\.TP\\n\\.B[IR]? (?:\\\\-[a-z] \", \" )?(\\\\-\\\\-[a-z\\\\-]+)");
    for (std::sregex_iterator it(options.begin(), options.end(), entryName), end; it != end; ++it)
        if ((*it)[1] != "\\-\\-version") {
            EXPECT_EQ(described.count((*it)[1]), 1u) << (*it)[1];
        }
}

// A count option's range, one constant, is what the parser takes, what
// its help line says and what the man page says.
TEST(CliOptionTable, CountRangesAgreeEverywhere)
{
    // Runs of whitespace collapse to one space, so a range wrapped across lines in the page still
    // matches.
    const std::string man =
        std::regex_replace(ManSection(ReadSource("vxinstall-cli.1"), "OPTIONS"), std::regex("\\s+"), " ");
    for (const CliOptionSpec& o : CliOptionTable()) {
        if (o.range == nullptr)
            continue;
        const std::string range = CountRangeText(*o.range);
        // An option that Install does not take is tested under Search.
        const Subcommand c = Takes(o, Subcommand::Install) ? Subcommand::Install : Subcommand::Search;
        // Help lines wrap: words, not lines, count.
        EXPECT_NE(std::regex_replace(UsageText(c), std::regex("\\s+"), " ").find(range), std::string::npos) << o.name;
        const std::string entry = " " + ManName(o.name) + " \" " + o.valueName + "\" ";
        const std::size_t at = man.find(entry);
        ASSERT_NE(at, std::string::npos) << o.name;
        // The range must appear between the option's entry and the next .TP, that is, in that
        // option's own description.
        EXPECT_NE(man.substr(at, man.find(".TP", at) - at).find(range), std::string::npos) << o.name;
        // Probes each end of the range from both sides. For a range of 1 to 10, the values 0, 1,
        // 10 and 11 must be refused, accepted, accepted and refused.
        const struct {
            int value;
            bool accepted;
        } values[] = {{o.range->lowest - 1, false},
                      {o.range->lowest, true},
                      {o.range->highest, true},
                      {o.range->highest + 1, false}};
        for (const auto& v : values) {
            CliOptions options;
            std::string error;
            // The address completes the command line. Only the absence of the range message counts
            // as acceptance, so other errors do not affect the result.
            ParseCommandLine({SubcommandName(c), o.name, std::to_string(v.value), "127.0.0.1"}, options, error);
            EXPECT_EQ(error.find("needs a whole number from " + range) == std::string::npos, v.accepted)
                << o.name << " " << v.value << ": " << error;
        }
    }
}

}  // namespace
