// passfile show and passfile create: a password file is the MIME Base 64
// text of a text coded under one pass phrase, written as the desktop
// program's password file editor writes it (lines separated by CR LF, no
// line break after the Base 64 text).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli/console.h"
#include "cli/pass_phrase.h"

namespace quorvath::cli {

struct PassFileOptions {
    std::string File;
    std::optional<std::string> From; // create: TEXTFILE, "-" for standard input
    bool Force = false;
    PassPhraseOptions PassPhrase;
};

int RunPassFileShow(const PassFileOptions& Options, Console& Io);
int RunPassFileCreate(const PassFileOptions& Options, Console& Io);

} // namespace quorvath::cli
