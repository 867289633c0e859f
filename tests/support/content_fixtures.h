// Small files of the kinds people keep, made here byte by byte, for the tests
// of the content check and of the programs that use it.
#pragma once

#include <random>
#include <string>
#include <vector>

namespace quorvath::test {

// A paragraph of French and German prose repeated to Size bytes, in UTF-8 or
// in Windows-1252, with CR LF line breaks.
std::string Prose(size_t Size, bool Utf8);

// A PDF document: text objects, the customary comment line of high bytes and
// one stream of compressed-looking bytes.
std::string PdfDocument(std::mt19937_64& Random);
// A PNG image, 8-bit grey, stored without compression: a gradient, or noise
// (then nearly all of it looks random, but for the header).
std::string PngImage(std::mt19937_64& Random, bool Noise);
// A JFIF header followed by random-looking bytes, as entropy-coded data is.
std::string JpegImage(std::mt19937_64& Random, size_t Size);
// A ZIP archive holding one file stored as it is.
std::string ZipArchive(const std::string& Name, const std::string& Content);
// gzip data holding Content in stored deflate blocks.
std::string GzipData(const std::string& Content);
// An empty SQLite database of one 4096-byte page.
std::string SqliteDatabase();
// The start of a real program of this machine (an ELF file).
std::string ElfProgram();

struct Fixture {
    std::string Name;
    std::string Plain;
};

// One of each kind, and random bytes (content that is random itself).
std::vector<Fixture> Fixtures();

} // namespace quorvath::test
