/*
 * Prints the registered ciphers, hashes or formats as aligned columns, and runs the self-test. A
 * row builder walks one registry into rows of cells, and Columns turns those into one text that
 * RunList writes. The command setup runs neither: while the arguments are parsed it stores a
 * closure in Chosen, to be called later with the console.
 */
#include "cli/list_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <memory>

#include "cli/algorithm_names.h"
#include "cli/command.h"
#include "cli/failure.h"
#include "crypto/managers/cipher_manager.h"
#include "crypto/managers/hash_manager.h"
#include "crypto/managers/self_test.h"
#include "crypto/protection/string_format.h"

namespace quorvath::cli {

namespace {

// Keeps what stands before the first '=': "x=y" gives "x". Without a '=', find returns npos and
// substr keeps the whole text.
std::string RowName(const std::string& RowText) {
    return RowText.substr(0, RowText.find('='));
}

std::vector<std::vector<std::string>> CipherRows() {
    std::vector<std::vector<std::string>> Rows;
    const auto& Registry = CipherRegistry();
    for (int I = 0; I < Registry.Count(); ++I) {
        // A fresh manager for each class, so that no setting made for one cipher can show in the
        // description of the next.
        TCipherManager Manager;
        Manager.SetActiveCipherClass(Registry.ClassAt(I));
        Rows.push_back(
            {RowName(Registry.RowText(I)), Registry.ClassAt(I)->ClassName, Manager.Description()});
    }
    return Rows;
}

std::vector<std::vector<std::string>> HashRows() {
    std::vector<std::vector<std::string>> Rows;
    const auto& Registry = HashRegistry();
    for (int I = 0; I < Registry.Count(); ++I) {
        THashManager Manager;
        Manager.SetActiveHashClass(Registry.ClassAt(I));
        Rows.push_back(
            {RowName(Registry.RowText(I)), Registry.ClassAt(I)->ClassName, Manager.Description()});
    }
    return Rows;
}

// Formats: the name -f takes, the number, the class name and the title.
std::vector<std::vector<std::string>> FormatRows() {
    std::vector<std::vector<std::string>> Rows;
    for (const TStringFormat* Format : FormatRegistry()) {
        const std::string Name = FormatShortName(Format->FormatNumber());
        // A format without a short name shows "-", so that its first cell is not blank and the row
        // still reads as four columns.
        Rows.push_back({Name.empty() ? "-" : Name, std::to_string(Format->FormatNumber()),
                        Format->ClassName(), Format->FormatTitle()});
    }
    return Rows;
}

} // namespace

// Two passes, since a cell can be padded only once the widest cell of its column is known. With
// "ab" above "abcd" the width is 4, so "ab" gets 4 - 2 + 2 = 4 blanks and "abcd" gets 2. Rows may
// differ in length; Widths grows to the longest.
std::string Columns(const std::vector<std::vector<std::string>>& Rows) {
    std::vector<size_t> Widths;
    for (const auto& Row : Rows)
        for (size_t C = 0; C < Row.size(); ++C) {
            if (Widths.size() <= C) Widths.resize(C + 1, 0);
            Widths[C] = std::max(Widths[C], Row[C].size());
        }
    std::string Text;
    for (const auto& Row : Rows) {
        for (size_t C = 0; C < Row.size(); ++C) {
            Text += Row[C];
            if (C + 1 < Row.size()) Text += std::string(Widths[C] - Row[C].size() + 2, ' ');
        }
        Text += '\n';
    }
    return Text;
}

int RunList(std::string_view What, Console& Io) {
    if (What == "ciphers")
        Io.Out << Columns(CipherRows());
    else if (What == "hashes")
        Io.Out << Columns(HashRows());
    else if (What == "formats")
        Io.Out << Columns(FormatRows());
    else
        throw UsageError("list",
                         "list ciphers, hashes or formats, not \"" + std::string(What) + "\"");
    Io.Out.flush();
    return ExitSuccess;
}

int RunSelfTestCommand(Console& Io) {
    int Status = ExitSuccess;
    for (const TSelfTestResult& Result : RunSelfTest()) {
        Io.Out << Result.ClassName << (Result.Passed ? ": OK\n" : ": FAILED\n");
        if (!Result.Passed) {
            // Out is flushed before Err is written, so that the FAILED line precedes its
            // explanation where both go to one terminal.
            Io.Out.flush();
            ReportFailure(Io.Err, Result.ClassName,
                          "the " + Result.Kind + " does not give its known answer");
            Status = ExitFailure;
        }
    }
    Io.Out.flush();
    return Status;
}

void AddListCommands(CLI::App& App, ChosenCommand& Chosen) {
    // Shared, because the option writes into this string and the stored closure reads it after
    // this function has returned.
    auto What = std::make_shared<std::string>();
    CLI::App* List = App.add_subcommand("list", "List the registered ciphers, hashes or formats");
    List->callback(
        [&Chosen, What] { Chosen = [What](Console& Io) { return RunList(*What, Io); }; });
    List->add_option("WHAT", *What, "ciphers, hashes or formats")
        ->required()
        ->check(CLI::IsMember({"ciphers", "hashes", "formats"}));
    App.add_subcommand("selftest", "Check every registered class against its known answer")
        ->callback([&Chosen] { Chosen = [](Console& Io) { return RunSelfTestCommand(Io); }; });
}

} // namespace quorvath::cli
