// The content check on files made here (content_fixtures.h) and coded with
// the program's cipher: the right pass phrase is let through, a wrong one and
// a plain file given to decrypt are refused, in every chaining mode, on
// several threads at once and without the magic database.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <thread>

#include "content_check/content_check.h"
#include "crypto/managers/cipher_manager.h"
#include "support/content_fixtures.h"
#include "support/test_support.h"

namespace quorvath {
namespace {

using enum ContentVerdict;

const std::string PassPhrase = "correct horse battery staple";

// Codes Bytes as the program does: Blowfish under the RipeMD-256 digest of
// the pass phrase, one run from the first byte.
std::string Code(const std::string& Pass, std::string Bytes, bool Encode,
                 TCipherMode Mode = cmCTS) {
    TCipherManager Manager;
    Manager.SetMode(Mode);
    Manager.InitKey(Pass);
    TCipher* Cipher = Manager.CipherObject();
    if (Encode)
        Cipher->EncipherBytes(Bytes.data(), Bytes.data(), int64_t(Bytes.size()));
    else
        Cipher->DecipherBytes(Bytes.data(), Bytes.data(), int64_t(Bytes.size()));
    return Bytes;
}

const char* Name(ContentVerdict Verdict) {
    switch (Verdict) {
    case Fine:
        return "Fine";
    case TooShort:
        return "TooShort";
    case WrongKey:
        return "WrongKey";
    case NotEncrypted:
        return "NotEncrypted";
    }
    return "?";
}

std::string Show(const ContentJudgement& J) {
    return J.Kind.empty() ? Name(J.Verdict) : std::string(Name(J.Verdict)) + " (" + J.Kind + ")";
}

// The three judgements of a file: decoded under the right pass phrase, under
// a wrong one, and given plain to decrypt.
struct Judgements {
    ContentJudgement Right, Wrong, Plain;
};

Judgements JudgeAllWays(const std::string& Plain, TCipherMode Mode = cmCTS) {
    const std::string Coded = Code(PassPhrase, Plain, true, Mode);
    const std::string Right = Code(PassPhrase, Coded, false, Mode);
    EXPECT_EQ(Right, Plain);
    return {JudgeDecoding(Coded, Right),
            JudgeDecoding(Coded, Code("wrong pass", Coded, false, Mode)),
            JudgeDecoding(Plain, Code(PassPhrase, Plain, false, Mode))};
}

std::map<std::string, std::string> FixtureBytes() {
    std::map<std::string, std::string> Bytes;
    for (const test::Fixture& F : test::Fixtures())
        Bytes[F.Name] = F.Plain;
    return Bytes;
}

TEST(ContentCheck, EachKindUnderTheRightAndAWrongPassPhraseAndGivenPlain) {
    struct Row {
        const char* Fixture;
        std::string Right, Plain; // Show() of the verdicts; a wrong pass phrase is always refused
    };
    const Row Rows[] = {
        {"text in UTF-8", "Fine", "NotEncrypted (text)"},
        {"text in Windows-1252", "Fine", "NotEncrypted (text)"},
        {"PDF", "Fine", "NotEncrypted (a PDF document)"},
        {"PNG", "Fine", "NotEncrypted (a PNG image)"},
        {"PNG of noise", "Fine", "NotEncrypted (a PNG image)"},
        {"JPEG", "Fine", "NotEncrypted (a JPEG image)"},
        {"ZIP of text", "Fine", "NotEncrypted (a ZIP archive)"},
        {"ZIP of random bytes", "Fine", "NotEncrypted (a ZIP archive)"},
        {"gzip of random bytes", "Fine", "NotEncrypted (gzip compressed data)"},
        {"SQLite", "Fine", "NotEncrypted (an SQLite database)"},
        {"ELF", "Fine", "NotEncrypted (an ELF binary)"},
        {"zeros", "Fine", "NotEncrypted (plain data)"},
        {"random start, then text", "Fine", "NotEncrypted (plain data)"},
        // Its byte values alone are as even as random bytes; their order is not.
        {"byte values in turn", "Fine", "WrongKey"},
        // Content that is random itself cannot be told from a wrong decoding:
        // the one false alarm the check allows.
        {"random bytes", "WrongKey", "WrongKey"},
    };
    std::map<std::string, std::string> Bytes = FixtureBytes();
    std::mt19937_64 Random(7);
    Bytes["random start, then text"] = test::RandomBytes(Random, 1500) + test::Prose(20000, true);
    std::string InTurn;
    for (int Value = 0; Value < 256; ++Value)
        InTurn += std::string(Value % 19 == 18 ? "\n" : "") + static_cast<char>(Value);
    ASSERT_TRUE(LooksRandom(InTurn));
    Bytes["byte values in turn"] = InTurn;
    ASSERT_EQ(Bytes.size(), std::size(Rows));
    for (const Row& R : Rows) {
        SCOPED_TRACE(R.Fixture);
        ASSERT_TRUE(Bytes.count(R.Fixture));
        const Judgements J = JudgeAllWays(Bytes[R.Fixture]);
        EXPECT_EQ(Show(J.Right), R.Right);
        EXPECT_EQ(Show(J.Wrong), "WrongKey");
        EXPECT_EQ(Show(J.Plain), R.Plain);
    }
}

// Only ECB keeps repeated blocks in the coded bytes; the right pass phrase
// must pass in every mode, and a coded file never counts as plain.
TEST(ContentCheck, EveryChainingMode) {
    const std::map<std::string, std::string> Bytes = FixtureBytes();
    for (TCipherMode Mode : {cmCTS, cmCBC, cmCFB, cmOFB, cmECB})
        for (const char* Fixture : {"text in UTF-8", "SQLite", "ELF", "zeros", "PNG of noise"}) {
            SCOPED_TRACE(std::string(CipherModeName(Mode)) + ", " + Fixture);
            const Judgements J = JudgeAllWays(Bytes.at(Fixture), Mode);
            EXPECT_EQ(Show(J.Right), "Fine");
            if (Mode == cmECB) {
                // Repeated blocks stay repeated under a wrong pass phrase too:
                // it may pass unnoticed, but the file is never called plain.
                EXPECT_NE(J.Wrong.Verdict, NotEncrypted);
            } else {
                EXPECT_EQ(Show(J.Wrong), "WrongKey");
            }
        }
}

TEST(ContentCheck, SizesAroundTheShortestJudged) {
    const size_t Sizes[] = {0,   1,   ShortestJudged - 1, ShortestJudged, ShortestJudged + 1,
                            100, 1000};
    for (size_t Size : Sizes) {
        SCOPED_TRACE(Size);
        const std::string Plain = test::Prose(Size, true);
        const std::string Coded = Code(PassPhrase, Plain, true);
        if (Size < ShortestJudged) {
            EXPECT_EQ(JudgeDecoding(Coded, Plain).Verdict, TooShort);
            EXPECT_EQ(JudgeDecoding(Coded, Code("wrong", Coded, false)).Verdict, TooShort);
            EXPECT_EQ(JudgeDecoding(Plain, Code(PassPhrase, Plain, false)).Verdict, TooShort);
            continue;
        }
        EXPECT_EQ(Show(JudgeDecoding(Coded, Plain)), "Fine");
        EXPECT_EQ(Show(JudgeDecoding(Plain, Code(PassPhrase, Plain, false))),
                  "NotEncrypted (text)");
        for (int I = 0; I < 200; ++I)
            ASSERT_EQ(Show(JudgeDecoding(Coded, Code("wrong " + std::to_string(I), Coded, false))),
                      "WrongKey")
                << "wrong pass phrase " << I;
    }
}

TEST(ContentCheck, RandomInputDecodedToRandomBytesIsAWrongKey) {
    std::mt19937_64 Random(99);
    for (size_t Size :
         {ShortestJudged, size_t{1000}, size_t{4096}, size_t{65536}, ContentWindowSize + 1000})
        for (int I = 0; I < (Size > 65536 ? 2 : 50); ++I) {
            const std::string Coded = test::RandomBytes(Random, Size);
            const std::string Decoded = test::RandomBytes(Random, Size);
            ASSERT_EQ(Show(JudgeDecoding(Coded, Decoded)), "WrongKey") << Size << " bytes, " << I;
        }
}

// Only the first window is judged: what follows it does not count.
TEST(ContentCheck, LongerInputIsJudgedByItsFirstWindow) {
    std::mt19937_64 Random(3);
    const std::string Text = test::Prose(ContentWindowSize, true);
    const std::string Noise = test::RandomBytes(Random, ContentWindowSize);
    const std::string Coded = Code(PassPhrase, Text + Noise, true);
    EXPECT_EQ(Show(JudgeDecoding(Coded, Text + Noise)), "Fine");
    EXPECT_EQ(Show(JudgeDecoding(Text + Noise, Noise + Text)), "NotEncrypted (text)");
}

TEST(ContentCheck, JudgesOnSeveralThreadsAtOnce) {
    std::vector<std::pair<std::string, Judgements>> Expected;
    for (const test::Fixture& F : test::Fixtures())
        Expected.emplace_back(F.Plain, JudgeAllWays(F.Plain));
    std::vector<std::string> Coded;
    for (const auto& [Plain, J] : Expected)
        Coded.push_back(Code(PassPhrase, Plain, true));

    std::atomic<int> Wrong{0};
    std::vector<std::thread> Threads;
    for (int T = 0; T < 4; ++T)
        Threads.emplace_back([&, T] {
            for (int Round = 0; Round < 3; ++Round)
                for (size_t I = 0; I < Expected.size(); ++I) {
                    const size_t F = (I + T) % Expected.size(); // each thread in another order
                    const std::string& Plain = Expected[F].first;
                    const Judgements& J = Expected[F].second;
                    Wrong += Show(JudgeDecoding(Coded[F], Plain)) != Show(J.Right);
                    Wrong += Show(JudgeDecoding(Coded[F], Code("wrong pass", Coded[F], false))) !=
                             Show(J.Wrong);
                    Wrong +=
                        Show(JudgeDecoding(Plain, Code(PassPhrase, Plain, false))) != Show(J.Plain);
                }
        });
    for (std::thread& Thread : Threads)
        Thread.join();
    EXPECT_EQ(Wrong, 0);
}

// Runs Work on a new thread, whose magic database is looked for where
// nothing is.
void WithoutMagicDatabase(const std::function<void()>& Work) {
    const char* Old = std::getenv("MAGIC");
    const std::string Kept = Old ? Old : "";
    ::setenv("MAGIC", "/nonexistent/magic.mgc", 1);
    std::thread(Work).join();
    if (Old)
        ::setenv("MAGIC", Kept.c_str(), 1);
    else
        ::unsetenv("MAGIC");
}

// Without libmagic a compressed file under its right pass phrase cannot be
// told from a wrong pass phrase, so random-looking decodings pass; plain
// input is still told by its statistics.
TEST(ContentCheck, WithoutTheMagicDatabaseNothingRandomIsRefused) {
    const std::map<std::string, std::string> Bytes = FixtureBytes();
    std::map<std::string, Judgements> Judged;
    WithoutMagicDatabase([&] {
        EXPECT_FALSE(MagicDatabaseLoaded());
        EXPECT_EQ(MagicMimeType(Bytes.at("PDF")), "");
        EXPECT_FALSE(TrustedKind(Bytes.at("PDF")));
        for (const char* Fixture : {"text in UTF-8", "gzip of random bytes", "PNG of noise",
                                    "zeros", "SQLite", "random bytes"})
            Judged[Fixture] = JudgeAllWays(Bytes.at(Fixture));
    });
    EXPECT_TRUE(MagicDatabaseLoaded()); // this thread's own is untouched

    struct Row {
        const char* Fixture;
        std::string Right, Wrong, Plain;
    };
    const Row Rows[] = {
        {"text in UTF-8", "Fine", "Fine", "NotEncrypted (text)"},
        {"gzip of random bytes", "Fine", "Fine", "Fine"},
        {"PNG of noise", "Fine", "Fine", "Fine"},
        {"zeros", "Fine", "Fine", "NotEncrypted (plain data)"},
        {"SQLite", "Fine", "Fine", "NotEncrypted (plain data)"},
        {"random bytes", "Fine", "Fine", "Fine"},
    };
    for (const Row& R : Rows) {
        SCOPED_TRACE(R.Fixture);
        const Judgements& J = Judged.at(R.Fixture);
        EXPECT_EQ(Show(J.Right), R.Right);
        EXPECT_EQ(Show(J.Wrong), R.Wrong);
        EXPECT_EQ(Show(J.Plain), R.Plain);
    }
}

TEST(ContentCheck, RefusalMessages) {
    EXPECT_EQ(ContentRefusal("notes.txt", {WrongKey, {}}),
              "notes.txt: decoding it gives random bytes; the pass phrase (or the cipher, mode or "
              "key hash) is probably wrong. Nothing was written.");
    EXPECT_EQ(ContentRefusal("report.pdf", {NotEncrypted, "a PDF document"}),
              "report.pdf does not look encrypted (it looks like a PDF document). Nothing was "
              "written.");
    EXPECT_EQ(ContentRefusal("a", {Fine, {}}), "");
    EXPECT_EQ(ContentRefusal("a", {TooShort, {}}), "");
}

} // namespace
} // namespace quorvath
