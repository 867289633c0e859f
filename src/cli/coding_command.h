// encrypt and decrypt: each file coded exactly as the desktop program codes
// it (a fresh key from the pass phrase, the cipher manager's file coding), so
// either program reads what the other wrote. Several files are coded at once
// (-j), their lines written in the order of the files.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/console.h"
#include "cli/file_tree.h"
#include "cli/pass_phrase.h"
#include "crypto/managers/file_naming.h"

namespace quorvath::cli {

struct CodingOptions {
    bool Encrypt = true;
    // rekey: each file decoded under the pass phrase and encoded under
    // NewPassPhrase, in place (Encrypt false, InPlace true).
    bool Rekey = false;
    std::vector<std::string> Files;
    bool InPlace = false;
    std::string Output; // -o: the destination of the one file
    std::string Suffix{DefaultSuffix};
    bool Force = false;
    bool Quiet = false;
    // decrypt: no judging of the decoded bytes before they are written.
    bool NoCheck = false;
    std::optional<int> Jobs; // -j: files coded at once; none: one per processor
    TreeOptions Tree;        // -r, --follow
    PassPhraseOptions PassPhrase;
    PassPhraseOptions NewPassPhrase; // rekey
    // Empty: the program's own (Blowfish, cts, RipeMD256).
    std::string Cipher;
    std::string Mode;
    std::string KeyHash;
};

// Returns the exit status; throws UsageError before touching any file.
int RunCoding(const CodingOptions& Options, Console& Io);

} // namespace quorvath::cli
