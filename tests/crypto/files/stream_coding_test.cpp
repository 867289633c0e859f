// A stream coded window by window to its end gives the bytes of coding it
// whole, whatever its length and however its reads are split, in every mode;
// a decoding is judged on its first window before anything is written.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "crypto/cipher/blowfish.h"
#include "crypto/files/stream_coding.h"
#include "crypto/protection/exceptions.h"
#include "support/coding_objects.h"
#include "support/test_support.h"

namespace quorvath {
namespace {

// A memory stream whose reads return fewer bytes than asked, as a pipe's do.
class TShortReads final : public TStream {
  public:
    TShortReads(std::string Bytes, uint64_t Seed) : Inner(std::move(Bytes)), Random(Seed) {}
    int64_t Read(void* Buffer, int64_t Count) override {
        const int64_t Most = std::uniform_int_distribution<int64_t>(1, 70000)(Random);
        return Inner.Read(Buffer, std::min(Count, Most));
    }
    void Write(const void*, int64_t) override {}
    int64_t Position() const override { return Inner.Position(); }
    void SetPosition(int64_t Position) override { Inner.SetPosition(Position); }
    int64_t Size() const override { return Inner.Size(); }

  private:
    TMemoryStream Inner;
    std::mt19937_64 Random;
};

TEST(StreamCoding, EqualsCodingTheWholeInEveryModeAndLength) {
    std::mt19937_64 Random(20261216);
    const int64_t Window = InPlaceWindowSize;
    // Every length where a piece or a window ends, in the program's mode;
    // the other modes (CFB codes byte by byte, slowly) across pieces and
    // reads: where a window ends does not depend on the mode.
    const std::vector<int64_t> Lengths = {
        0, 1, 7, 8, 9, 4095, 4096, 4097, Window - 3, Window, Window + 5, 2 * Window + 4097};
    const std::vector<int64_t> Fewer = {0, 1, 9, 4097, 150001};
    for (const TCipherMode Mode : {cmCTS, cmCBC, cmCFB, cmOFB, cmECB}) {
        for (const int64_t Length : Mode == cmCTS ? Lengths : Fewer) {
            SCOPED_TRACE(testing::Message() << "mode " << int(Mode) << ", " << Length << " bytes");
            TCipher_Blowfish Cipher;
            Cipher.Mode = Mode;
            Cipher.InitKey(test::RandomBytes(Random, 1 + Random() % 40), nullptr);
            const std::string Plain = test::RandomBytes(Random, static_cast<size_t>(Length));
            const std::string Coded = test::CodedWhole(Cipher, Plain, actEncode);
            for (const TAction Action : {actEncode, actDecode}) {
                TShortReads Source(Action == actEncode ? Plain : Coded, Random());
                TMemoryStream Dest;
                EXPECT_EQ(CodeStreamToEnd(Cipher, Source, "in", Dest, Action, TFileCoding{}),
                          Length);
                EXPECT_TRUE(Dest.Bytes() == (Action == actEncode ? Coded : Plain));
            }
        }
    }
}

TEST(StreamCoding, ADecodingIsJudgedOnItsFirstWindowBeforeAnythingIsWritten) {
    std::mt19937_64 Random(7);
    TCipher_Blowfish Cipher;
    Cipher.InitKey("key", nullptr);
    for (const int64_t Length : {int64_t{0}, int64_t{100}, 3 * InPlaceWindowSize}) {
        const std::string Plain = test::RandomBytes(Random, static_cast<size_t>(Length));
        const std::string Coded = test::CodedWhole(Cipher, Plain, actEncode);
        const size_t Judged = static_cast<size_t>(std::min(Length, InPlaceWindowSize));
        TFileCoding Options;
        int Calls = 0;
        Options.JudgeDecoding = [&](const std::string& Name, std::string_view In,
                                    std::string_view Out) {
            ++Calls;
            EXPECT_EQ(Name, "in");
            EXPECT_TRUE(In == std::string_view(Coded).substr(0, Judged));
            EXPECT_TRUE(Out == std::string_view(Plain).substr(0, Judged));
            throw EContentRefused("refused");
        };
        TShortReads Source(Coded, 1);
        TMemoryStream Dest;
        EXPECT_THROW(CodeStreamToEnd(Cipher, Source, "in", Dest, actDecode, Options),
                     EContentRefused);
        EXPECT_EQ(Calls, 1);
        EXPECT_EQ(Dest.Size(), 0);
    }
}

TEST(StreamCoding, AStopAbandonsItBeforeTheNextWindow) {
    TCipher_Blowfish Cipher;
    Cipher.InitKey("key", nullptr);
    const std::atomic<bool> Stopped{true};
    TFileCoding Options;
    Options.Stop = &Stopped;
    TMemoryStream Source(std::string(100, 'x'));
    TMemoryStream Dest;
    EXPECT_THROW(CodeStreamToEnd(Cipher, Source, "in", Dest, actEncode, Options), ECancelled);
    EXPECT_EQ(Dest.Size(), 0);
}

} // namespace
} // namespace quorvath
