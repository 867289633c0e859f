// The statistics of the content check: how far the byte values of a buffer
// are from what random bytes give, and whether they read as text.
#pragma once

#include <cstddef>
#include <string_view>

namespace quorvath {

// The band of the byte chi-square that counts as random (bench/check_eval.sh
// measured each limit):
// - above 150: random bytes never fell below it (a million buffers of each
//   size from 16 bytes to 4 KiB); a table of even values (counts, every byte
//   value in turn) falls below it, and is structure.
// - below 400: random bytes of 64 bytes rise above it 10 times in a million,
//   of 128 bytes and more about once; text and programs lie far above it.
inline constexpr double RandomChiSquareAbove = 150;
inline constexpr double RandomChiSquareBelow = 400;
// The largest share of bytes above 127 in a text that is not UTF-8: Western
// prose in Windows-1252 has a few percent, random bytes half (none of 120,000
// random buffers of 64 bytes to 1 KiB passed for text).
inline constexpr double TextHighShare = 0.25;

// Pearson's chi-square of the byte values against the uniform distribution
// (255 degrees of freedom): about 255 +- 23 for random bytes of any length,
// far above for almost anything people keep. 0 for an empty buffer.
double ByteChiSquare(std::string_view Bytes);

// The same for the differences of neighbouring bytes (modulo 256): counts,
// tables and other runs whose byte values alone are even.
double DifferenceChiSquare(std::string_view Bytes);

// Whether the byte values look random: the chi-square lies inside the band
// that random bytes fall into.
inline bool IsRandomChiSquare(double ChiSquare) {
    return ChiSquare > RandomChiSquareAbove && ChiSquare < RandomChiSquareBelow;
}
inline bool LooksRandom(std::string_view Bytes) {
    return IsRandomChiSquare(ByteChiSquare(Bytes));
}

// Whether Bytes read as text: UTF-8 or a single-byte code page such as
// Windows-1252, with no control character a text would not hold. A character
// cut at the end (Bytes being the start of a longer file) is allowed.
bool LooksLikeText(std::string_view Bytes);

} // namespace quorvath
