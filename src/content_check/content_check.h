// The content check: whether a decryption went right, judged before anything
// is written, since the file format carries no check value of its own.
//
// A wrong pass phrase (or cipher, mode or key hash) turns coded bytes into
// bytes that look random, while nearly everything people keep has structure
// that the statistics of its byte values (byte_statistics.h) or libmagic
// (file_kinds.h) see at once; and a file given to decrypt that was never
// encrypted has that structure itself.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "content_check/byte_statistics.h"
#include "content_check/file_kinds.h"

namespace quorvath {

enum class ContentVerdict {
    Fine,         // decode and write it
    TooShort,     // too few bytes to tell: decode it as before
    WrongKey,     // the decoding looks random, as the input does: refuse
    NotEncrypted, // the input is plainly not coded (Kind says what it is): refuse
};

struct ContentJudgement {
    ContentVerdict Verdict = ContentVerdict::Fine;
    std::string Kind; // for NotEncrypted: "a PDF document", "text", "plain data", ...
};

// The bytes judged: the first window of a file (what in-place coding holds
// at once), or the whole file when it is smaller. Longer inputs are judged
// by their first window.
inline constexpr size_t ContentWindowSize = size_t{4} << 20;

// Below this many bytes nothing is judged (TooShort). Measured: from 64
// bytes on a wrong pass phrase slips through once in 20,000 tries (at 32
// bytes once in 2,200, at 16 once in 340), and a short binary record of
// distinct bytes looks as random as a wrong decoding; no file of 64 bytes or
// more under /usr that is not random itself was refused.
inline constexpr size_t ShortestJudged = 64;

// The first look: a decoding whose start has structure while the input's
// start looks random is right, whatever follows (a wrong pass phrase gives
// random bytes everywhere). A kibibyte of text or of a program lies far
// outside the random band, and the whole check then costs about 1.3 us,
// whatever the window.
inline constexpr size_t FirstLookSize = 1024;

// Decoding plain input destroys most of its structure: the chi-square falls by
// more than this factor (measured on the plain files under /usr that are
// neither text nor of a trusted kind: 83 times in the median). A right pass
// phrase in ECB, the one mode whose coded bytes keep structure, does not
// lower it (measured: the right decoding of 50,653 such files raised it, or
// kept it at most).
inline constexpr double StructureLoss = 4;

// Judges a decryption before anything is written: Coded is the start of the
// input (up to ContentWindowSize bytes, or the whole file if smaller),
// Decoded the same bytes decoded. Safe to call on several threads at once.
//
// The input is plainly not coded when libmagic names a trusted kind for it,
// it reads as text, or it has structure that decoding destroys: NotEncrypted.
// The decoding looks random while the input looks random too, and the
// decoding neither reads as text, nor has its bytes in an order, nor is of a
// trusted kind (nor the input): WrongKey. Anything else is Fine. Without the
// magic database a random-looking decoding is Fine (compressed data with a
// header cannot then be told from a wrong pass phrase).
ContentJudgement JudgeDecoding(std::string_view Coded, std::string_view Decoded);

// JudgeDecoding without the TooShort gate, for measuring where the gate
// belongs.
ContentJudgement JudgeDecodingAtAnySize(std::string_view Coded, std::string_view Decoded);

// What to tell the user when Judgement refuses a file (WrongKey or
// NotEncrypted), ShownFile being the file's name as shown; "" otherwise.
std::string ContentRefusal(std::string_view ShownFile, const ContentJudgement& Judgement);

// The judge both programs give the cipher manager (its JudgeDecoding):
// throws EContentRefused with ContentRefusal's text when the decryption of
// File looks wrong.
void RefuseWrongDecoding(const std::string& File, std::string_view Coded, std::string_view Decoded);

} // namespace quorvath
