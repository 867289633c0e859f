// Where a pass phrase comes from: the first line of a file or of an open
// descriptor, or the terminal (typed with echo off). There is deliberately no
// way to give it on the command line or in the environment, where every user
// of the machine could read it.
//
// Whatever the source, the text becomes key bytes by the library's
// pass-phrase rule, as in the desktop program: the same pass phrase gives the
// same key whether typed or read from a file. The rule leaves ASCII and bytes
// that are not UTF-8 (a file in the old program's code page) as they are.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "cli/terminal.h"
#include "crypto/protection/secure_memory.h"

namespace quorvath::cli {

// The key bytes of a pass phrase's text (PassPhraseBytes).
TSecret AsKeyBytes(const TSecret& Text);

// Reads up to the first line break (LF or CR LF) or the end, byte by byte,
// so nothing after that line is taken from a shared descriptor. Name is used
// in error messages.
TSecret ReadFirstLine(int Fd, const std::string& Name);

struct PassPhraseOptions {
    std::string File;      // --passphrase-file
    std::optional<int> Fd; // --passphrase-fd
    bool PerFile = false;  // --per-file: one pass phrase per file
    // What the terminal asks for ("Pass phrase", "New pass phrase"), and
    // the options' names less "-file" and "-fd", for messages.
    std::string Prompt = "Pass phrase";
    std::string OptionName = "--passphrase";
};

class PassPhraseSource {
  public:
    // Throws UsageError for options that do not go together, and when the
    // pass phrase would have to be typed but there is no terminal.
    explicit PassPhraseSource(PassPhraseOptions Options);

    bool PerFile() const { return Options.PerFile; }
    bool FromTerminal() const { return static_cast<bool>(Tty); }
    // The terminal when the pass phrase is typed, else null.
    Terminal* TerminalIfTyped() { return Tty.get(); }

    // The pass phrase's bytes. Subject goes into the prompt ("" or a file
    // name). Confirm: a typed pass phrase is asked twice and a mismatch is
    // refused with Failure.
    TSecret Obtain(std::string_view Subject, bool Confirm);

  private:
    PassPhraseOptions Options;
    std::unique_ptr<Terminal> Tty;
};

} // namespace quorvath::cli
