// The controlling terminal (/dev/tty), for what must be typed by a person:
// pass phrases with echo off, and a password file's text.
#pragma once

#include <memory>
#include <string_view>

#include "crypto/protection/secure_memory.h"

namespace quorvath::cli {

class Terminal {
  public:
    // The controlling terminal, or null when the process has none.
    static std::unique_ptr<Terminal> Open();
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    void Write(std::string_view Text);
    // Shows Prompt and reads one line with echo off; the line break is not
    // part of the result. Throws Failure when input ends before a line.
    // While echo is off, an ending signal first restores the terminal.
    TSecret ReadHidden(std::string_view Prompt);
    // Reads everything typed until end of input (Ctrl-D), echo on.
    TSecret ReadAll();

  private:
    explicit Terminal(int Fd) : Fd(Fd) {}
    int Fd;
};

} // namespace quorvath::cli
