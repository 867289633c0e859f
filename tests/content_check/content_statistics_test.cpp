// The parts of the content check: the byte chi-square, the text test, and
// which of libmagic's answers are trusted.
#include <gtest/gtest.h>

#include <random>

#include "content_check/content_check.h"
#include "support/content_fixtures.h"
#include "support/test_support.h"

namespace quorvath {
namespace {

TEST(ByteChiSquare, KnownValues) {
    std::string EveryByte;
    for (int Value = 0; Value < 256; ++Value)
        EveryByte += static_cast<char>(Value);
    const struct {
        std::string Bytes;
        double ChiSquare;
    } Rows[] = {
        {"", 0},
        {EveryByte, 0}, // perfectly even: too even for random bytes
        {EveryByte + EveryByte, 0},
        {std::string(1000, 'a'), 255 * 1000.0}, // one value: the most there is
        {std::string(5000, '\0') + std::string(5000, '\xFF'), 127 * 10000.0},
    };
    for (const auto& Row : Rows)
        EXPECT_DOUBLE_EQ(ByteChiSquare(Row.Bytes), Row.ChiSquare) << Row.Bytes.size();
    EXPECT_FALSE(LooksRandom(EveryByte + EveryByte + EveryByte));
}

TEST(ByteChiSquare, RandomBytesOfEverySizeLookRandom) {
    std::mt19937_64 Random(11);
    for (size_t Size : {size_t{64}, size_t{1000}, size_t{65536}, size_t{3} << 20})
        for (int I = 0; I < 20; ++I)
            EXPECT_TRUE(LooksRandom(test::RandomBytes(Random, Size))) << Size;
}

// Bytes are counted in pieces; the counts must add up, for runs of one value
// as for two values in turn.
TEST(ByteChiSquare, CountsOfManyPiecesAddUp) {
    for (size_t Size : {size_t{65535}, size_t{65536}, size_t{65537}, (size_t{5} << 20) + 3}) {
        EXPECT_DOUBLE_EQ(ByteChiSquare(std::string(Size, 'a')), 255 * double(Size)) << Size;
        std::string Two(Size, 'y');
        for (size_t I = 0; I < Size; I += 3)
            Two[I] = 'x';
        const double X = double((Size + 2) / 3), Y = double(Size) - X;
        EXPECT_NEAR(ByteChiSquare(Two), 256 * (X * X + Y * Y) / double(Size) - double(Size),
                    1e-9 * double(Size))
            << Size;
    }
}

TEST(LooksLikeText, Cases) {
    std::mt19937_64 Random(5);
    const struct {
        const char* What;
        std::string Bytes;
        bool Text;
    } Rows[] = {
        {"empty", "", true},
        {"UTF-8 prose", test::Prose(2000, true), true},
        {"Windows-1252 prose", test::Prose(2000, false), true},
        {"Russian in UTF-8", "Съешь же ещё этих мягких французских булок, да выпей чаю.\n", true},
        {"UTF-8 cut inside its last character", test::Prose(2000, true) + "\xE2\x82", true},
        {"tabs, form feeds, escapes and backspaces", "a\tb\fc\x1B[1mbold\x1B[0m _\bu\r\n\v", true},
        {"a DOS end mark at the end", "DOS text\r\n\x1A", true},
        {"a DOS end mark inside", "DOS\x1A text", false},
        {"a NUL", std::string("text\0more", 9), false},
        {"DEL", "text\x7F", false},
        {"UTF-16", std::string("t\0e\0x\0t\0", 8), false},
        {"mostly high bytes, not UTF-8", "\xC0\xE9\xF1\xE2\xE7 ab", false},
        {"a broken UTF-8 sequence, many high bytes", "\xD0\xA1\xD1 \xD0\xB5\xD1\x88\xD1", false},
        {"random bytes", test::RandomBytes(Random, 64), false},
        {"a PNG", test::PngImage(Random, false), false},
    };
    for (const auto& Row : Rows)
        EXPECT_EQ(LooksLikeText(Row.Bytes), Row.Text) << Row.What;
}

// libmagic names a kind for some random buffers from a mark of a byte or two;
// none of those may count as structure. A longer mark does.
TEST(TrustedKind, WeakMarksOnRandomBytesAreNotTrusted) {
    const struct {
        std::string Mark;
        const char* Kind; // nullptr: not trusted
    } Rows[] = {
        {"MZ", nullptr},       // a DOS program
        {"\x1F\x8B", nullptr}, // gzip's magic without its method
        {"\xFF\xFB", nullptr}, // an MPEG audio frame
        {"\x78\x9C", nullptr}, // zlib
        {"\xFF\x0A", nullptr}, // a JPEG XL code stream
        {"\x1F\x8B\x08", "gzip compressed data"},
        {"\xFF\xD8\xFF", "a JPEG image"},
        {"\x28\xB5\x2F\xFD", "zstd compressed data"},
    };
    std::mt19937_64 Random(17);
    for (const auto& Row : Rows)
        for (int I = 0; I < 10; ++I) {
            const std::string Bytes = Row.Mark + test::RandomBytes(Random, 1024);
            if (Row.Kind)
                EXPECT_EQ(TrustedKind(Bytes).value_or("none"), Row.Kind) << test::ToHex(Row.Mark);
            else
                EXPECT_FALSE(TrustedKind(Bytes))
                    << test::ToHex(Row.Mark) << " taken for " << MagicMimeType(Bytes);
        }
}

// On random bytes no trusted kind, no text: else a wrong pass phrase would
// pass for a file of that kind. (Measured rates: bench/check_eval.sh.)
TEST(SlowTrustedKind, NoneOnRandomBytes) {
    std::mt19937_64 Random(23);
    for (size_t Size : {ShortestJudged, size_t{256}, size_t{1024}})
        for (int I = 0; I < 6000; ++I) {
            const std::string Bytes = test::RandomBytes(Random, Size);
            ASSERT_FALSE(TrustedKind(Bytes)) << Size << " bytes: " << MagicMimeType(Bytes);
            ASSERT_FALSE(LooksLikeText(Bytes)) << Size << " bytes";
        }
}

} // namespace
} // namespace quorvath
