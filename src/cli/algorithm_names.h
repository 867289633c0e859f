// Command-line names of the library's classes, modes and string formats.
// Ciphers and hashes go through the registries' own lookup, so any class a
// registry holds is reachable; an unknown name is a usage error that lists
// the known ones.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "crypto/cipher/cipher.h"
#include "crypto/hash/hash.h"

namespace quorvath::cli {

// Any name the cipher registry's lookup takes ("Blowfish", "TCipher_Blowfish",
// "SAFER-K40").
// Subject names the option in the usage error.
const TCipherClass& CipherByName(std::string_view Name, const std::string& Subject);
const THashClass& HashByName(std::string_view Name, const std::string& Subject);

// cts, cbc, cfb, ofb, ecb (letter case ignored).
TCipherMode ModeByName(std::string_view Name);
// The short name of a mode, "cts" for cmCTS.
std::string ModeShortName(TCipherMode Mode);

// The text formats a digest can be printed in: hex, hexl, base64, uu, xx
// (letter case ignored) or their numbers 16, 1016, 4196, 21845, 22616.
int32_t DigestFormatByName(std::string_view NameOrNumber);
// The command-line name of a registered format ("hexl" for 1016; "copy"
// for 1; "" for a number without one).
std::string FormatShortName(int32_t Number);

} // namespace quorvath::cli
