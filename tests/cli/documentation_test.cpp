// The man page and the shell completions stay true as the tool grows: every
// command and every option that the built quorvath-cli lists in its --help
// pages is in the man page's source and in both completion scripts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli/run_cli.h"
#include "support/test_support.h"

namespace quorvath::test {
namespace {

const std::filesystem::path kPackaging = std::filesystem::path(QUORVATH_SOURCE_DIR) / "packaging";

struct HelpPage {
    std::vector<std::string> Options;  // "-o", "--output"
    std::vector<std::string> Commands; // the subcommands it lists
};

// CLI11's layout: a section title in the first column ("Options:"), an
// entry two blanks in, its continuation lines further in.
HelpPage ParseHelp(const std::string& Text) {
    HelpPage Page;
    std::istringstream Lines(Text);
    std::string Line, Section;
    while (std::getline(Lines, Line)) {
        if (!Line.empty() && Line[0] != ' ' && Line.back() == ':') {
            Section = Line;
            continue;
        }
        if (Line.size() < 3 || Line.compare(0, 2, "  ") != 0 || Line[2] == ' ') continue;
        const std::string First = Line.substr(2, Line.find(' ', 2) - 2);
        if (Section == "Options:" && First[0] == '-') {
            std::istringstream Names(First);
            for (std::string Name; std::getline(Names, Name, ',');)
                Page.Options.push_back(Name);
        } else if (Section == "Subcommands:") {
            Page.Commands.push_back(First);
        }
    }
    return Page;
}

struct Listed {
    std::vector<std::string> Commands; // "encrypt", "passfile show"
    std::vector<std::string> Options;
};

// The help pages of the tool and of every command, recursively.
void Collect(const std::vector<std::string>& Command, Listed& All) {
    std::vector<std::string> Args = Command;
    Args.push_back("--help");
    const CliResult Help = RunCli(Args);
    ASSERT_EQ(Help.Status, 0) << Help.Err;
    const HelpPage Page = ParseHelp(Help.Out);
    ASSERT_FALSE(Page.Options.empty()) << Help.Out;
    All.Options.insert(All.Options.end(), Page.Options.begin(), Page.Options.end());
    for (const std::string& Name : Page.Commands) {
        std::vector<std::string> Sub = Command;
        Sub.push_back(Name);
        std::string Path;
        for (const std::string& Word : Sub)
            Path += (Path.empty() ? "" : " ") + Word;
        All.Commands.push_back(Path);
        Collect(Sub, All);
    }
}

// Name (letters, digits and '-' only) as a word of its own: "-o" is not
// found inside "--output".
bool HasWord(const std::string& Text, const std::string& Name) {
    const std::regex Word("(^|[^A-Za-z0-9_-])" + Name + "($|[^A-Za-z0-9_-])");
    return std::regex_search(Text, Word);
}

class CliDocumentation : public ::testing::Test {
  protected:
    void SetUp() override {
        Collect({}, All);
        ASSERT_FALSE(All.Commands.empty());
        std::sort(All.Options.begin(), All.Options.end());
        All.Options.erase(std::unique(All.Options.begin(), All.Options.end()), All.Options.end());
    }
    Listed All;
};

TEST_F(CliDocumentation, TheManPageDescribesEveryCommandAndOption) {
    const std::string Page = ReadFile((kPackaging / "man" / "quorvath-cli.1.scd").string());
    // Described, not only mentioned: each option heads a description of its
    // own, a line such as "*-o*, *--output* _PATH_".
    std::string Terms;
    std::istringstream Lines(Page);
    for (std::string Line; std::getline(Lines, Line);)
        if (Line.rfind("*-", 0) == 0) Terms += Line + '\n';
    for (const std::string& Option : All.Options)
        EXPECT_NE(Terms.find('*' + Option + '*'), std::string::npos)
            << Option << " has no description in quorvath-cli.1.scd";
    // Each command has its line in the synopsis, "*quorvath-cli* *passfile show* ...".
    const std::string Synopsis = Page.substr(0, Page.find("# DESCRIPTION"));
    for (const std::string& Command : All.Commands)
        EXPECT_NE(Synopsis.find("*quorvath-cli* *" + Command), std::string::npos)
            << Command << " is not in the synopsis of quorvath-cli.1.scd";
    for (const char* Section : {"# EXIT STATUS", "# PASS PHRASES", "# EXAMPLES",
                                "# INTERRUPTED IN-PLACE CODING", "# THE FILES"})
        EXPECT_NE(Page.find(Section), std::string::npos) << Section;
}

TEST_F(CliDocumentation, BothCompletionsOfferEveryCommandAndOption) {
    for (const char* Script : {"quorvath-cli.bash", "_quorvath-cli"}) {
        const std::string Text = ReadFile((kPackaging / "completions" / Script).string());
        for (const std::string& Option : All.Options)
            EXPECT_TRUE(HasWord(Text, Option)) << Option << " is not in " << Script;
        for (const std::string& Command : All.Commands) {
            // "passfile show": the last word, offered once "passfile" is typed.
            const std::string Word = Command.substr(Command.rfind(' ') + 1);
            EXPECT_TRUE(HasWord(Text, Word)) << Command << " is not in " << Script;
        }
    }
}

} // namespace
} // namespace quorvath::test
