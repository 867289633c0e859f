// The check of a key that the journal of in-place coding keeps, so that an
// interrupted coding is finished or undone only under the key it was begun
// with. It is slow on purpose: testing a guessed pass phrase against it
// costs far more than testing it against the first bytes of a coded file,
// so a journal makes guessing no easier than the coded file already does.
#pragma once

#include <string_view>

#include "crypto/files/journal_record.h"

namespace quorvath {

// RIPEMD-256 iterated 65536 times over the salt, the cipher's class name
// and its vector (the encryption of the all-0xFF block under the key: a
// function of the key that coding never changes), Vector holding the
// vector's bytes.
TKeyCheck SlowKeyCheck(const char* ClassName, std::string_view Vector, const TKeySalt& Salt);

} // namespace quorvath
