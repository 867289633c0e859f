// The coding run, chaining and the stream and buffer drivers, driven
// through small coding objects whose effect is easy to predict.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "crypto/protection/exceptions.h"
#include "crypto/protection/protection.h"
#include "support/coding_objects.h"

namespace quorvath {
namespace {

using test::AddOne;
using test::Recorder;
using test::XorWith;

// The bytes show the order. Encoding 01 gives 01 ^ 5A = 5B, then 5C; adding first would give 02 ^
// 5A = 58. Decoding has to subtract one before the XOR to get back to 01.
TEST(ProtectionChain, EncodingCodesTheChainedObjectFirstAndDecodingLast) {
    auto* Inner = new XorWith(0x5A);
    AddOne Outer(Inner);
    std::string Data = "\x01\x02\x03";
    Outer.ProcessBuffer(Data.data(), 3, actEncode);
    EXPECT_EQ(Data, std::string("\x5C\x59\x5A")); // (x ^ 0x5A) + 1
    Outer.ProcessBuffer(Data.data(), 3, actDecode);
    EXPECT_EQ(Data, std::string("\x01\x02\x03"));
}

TEST(ProtectionChain, RingsAreRefusedAndLeaveTheChainsAsTheyWere) {
    auto* B = new XorWith(1);
    AddOne A(B);
    B->AddUse(B); // keep B alive past A for the checks below
    // One use is held by A's chain and one by the AddUse above.
    EXPECT_EQ(B->UseCount(), 2);
    try {
        // A already leads to B, so this link would close a ring of two, and a coding passed along
        // it would never end. The refusal must come before either chain or count is changed.
        B->SetProtection(&A);
        FAIL() << "a ring was accepted";
    } catch (const EProtection& E) {
        EXPECT_STREQ(E.what(), "Circular Protection detected, Protection Object is invalid.");
    }
    EXPECT_EQ(B->Protection(), nullptr);
    EXPECT_EQ(A.Protection(), B);
    EXPECT_THROW(A.SetProtection(&A), EProtection);
    EXPECT_EQ(A.Protection(), B);
    A.SetProtection(B); // the same object again changes no count
    EXPECT_EQ(B->UseCount(), 2);
    // Gives back the extra use; the one left is A's, released when A goes out of scope.
    TProtection::ReleaseUse(B);
}

// A chained object may be shared and belongs to its holders together. First letting go takes the
// count from 2 to 1 and destroys nothing; Second's destructor at the end of the scope releases the
// last use.
TEST(ProtectionChain, TheLastHolderDestroysTheChainedObject) {
    bool Destroyed = false;
    auto* Chained = new XorWith(1, &Destroyed);
    {
        AddOne First(Chained);
        AddOne Second(Chained);
        EXPECT_EQ(Chained->UseCount(), 2);
        First.SetProtection(nullptr);
        EXPECT_FALSE(Destroyed);
    }
    EXPECT_TRUE(Destroyed);
}

// Collects the reports of the global hook while it is in scope. The routine captures this, so a
// log must stay where it was built, and its destructor empties the hook so that later tests do not
// call into a dead object.
struct ProgressLog {
    std::vector<std::pair<int64_t, int64_t>> Reports;
    ProgressLog() {
        ProgressHook.Routine = [this](TProtection&, int64_t Current, int64_t Maximal) {
            Reports.emplace_back(Current, Maximal);
        };
    }
    ~ProgressLog() { ProgressHook = {}; }
};

using Reports = std::vector<std::pair<int64_t, int64_t>>;

// A null destination codes the stream in place. The pieces add up to 4096 + 4096 + 1808 = 10000,
// each reported after it is coded, between a report at the start and a closing {0, 0}. In Calls, B
// and E are the start and end of the run and each C is one piece.
TEST(ProcessStream, CodesInPiecesOf4096AndReportsEachPiece) {
    ProgressLog Log;
    Recorder Coder;
    TMemoryStream Stream(std::string(10000, 'x'));
    Coder.ProcessStream(&Stream, nullptr, -1, actEncode);
    EXPECT_EQ(Log.Reports,
              (Reports{{0, 10000}, {4096, 10000}, {8192, 10000}, {10000, 10000}, {0, 0}}));
    EXPECT_EQ(Coder.Pieces, (std::vector<int64_t>{4096, 4096, 1808}));
    EXPECT_EQ(Coder.Calls, "B C C C E");
    EXPECT_EQ(Stream.Bytes(), std::string(10000, 'x' ^ Recorder::Mask));
}

// Zero means nothing to code, unlike a negative size. The run is still opened and closed, and both
// reports are made.
TEST(ProcessStream, SizeZeroOpensAndClosesARunAndReadsNothing) {
    ProgressLog Log;
    Recorder Coder;
    TMemoryStream Stream(std::string("abc"));
    Coder.ProcessStream(&Stream, &Stream, 0, actEncode);
    EXPECT_EQ(Log.Reports, (Reports{{0, 0}, {0, 0}}));
    EXPECT_EQ(Coder.Calls, "B E");
    EXPECT_EQ(Stream.Bytes(), "abc");
}

TEST(ProcessStream, NegativeSizeCodesTheWholeSourceFromTheStart) {
    Recorder Coder;
    TMemoryStream Stream(std::string("abcdef"));
    // Coding from this position would give a piece of 2 bytes; the 6 below shows that the stream
    // is rewound first.
    Stream.SetPosition(4);
    Coder.ProcessStream(&Stream, nullptr, -1, actEncode);
    EXPECT_EQ(Coder.Pieces, (std::vector<int64_t>{6}));
}

// The size asked for is an upper bound. With 100 bytes there and 5000 asked, the run ends after
// one short piece without an exception, and the reports keep 5000 as their maximum.
TEST(ProcessStream, StopsQuietlyAtTheEndOfTheSource) {
    ProgressLog Log;
    Recorder Coder;
    TMemoryStream Source(std::string(100, 'a'));
    TMemoryStream Dest;
    Coder.ProcessStream(&Source, &Dest, 5000, actEncode);
    EXPECT_EQ(Dest.Size(), 100);
    EXPECT_EQ(Log.Reports, (Reports{{0, 5000}, {100, 5000}, {0, 0}}));
}

// Calculating only reads, so the destination passed in keeps its bytes and its position, while the
// source is still cut into the usual pieces.
TEST(ProcessStream, CalculateNeitherMovesNorWritesTheDestination) {
    Recorder Coder;
    TMemoryStream Source(std::string(5000, 'a'));
    TMemoryStream Dest(std::string("untouched"));
    Dest.SetPosition(3);
    Coder.ProcessStream(&Source, &Dest, -1, actCalculate);
    EXPECT_EQ(Dest.Bytes(), "untouched");
    EXPECT_EQ(Dest.Position(), 3);
    EXPECT_EQ(Source.Bytes(), std::string(5000, 'a'));
    EXPECT_EQ(Coder.Pieces, (std::vector<int64_t>{4096, 904}));
}

TEST(ProcessStream, AFailureMidRunStillEndsTheRunAndReportsTheEnd) {
    ProgressLog Log;
    Recorder Coder;
    Coder.FailOnPiece = 2;
    TMemoryStream Stream(std::string(10000, 'a'));
    EXPECT_THROW(Coder.ProcessStream(&Stream, nullptr, -1, actEncode), Exception);
    // The failing second piece was begun, so it appears as a C, but it gets no progress report:
    // {4096, 10000} is followed directly by the closing {0, 0}. The end of the run must come on
    // this path too, or the object would stay in the middle of a run.
    EXPECT_EQ(Coder.Calls, "B C C E");
    EXPECT_EQ(Log.Reports, (Reports{{0, 10000}, {4096, 10000}, {0, 0}}));
}

// A run that never began needs no end: neither the opening report nor the closing {0, 0} is made.
TEST(ProcessStream, ARefusalInBeginCodingComesBeforeAnyReport) {
    ProgressLog Log;
    Recorder Coder;
    Coder.FailOnBegin = true;
    TMemoryStream Stream(std::string(10, 'a'));
    EXPECT_THROW(Coder.ProcessStream(&Stream, nullptr, -1, actEncode), Exception);
    EXPECT_TRUE(Log.Reports.empty());
}

TEST(ProcessStream, AProgressRoutineWhoseObjectIsGoneIsNotCalled) {
    ProgressLog Log;
    auto Owner = std::make_shared<int>(0);
    ProgressHook.Object = Owner;
    // This flag tells a routine whose object has died from one that never had an object.
    // ProgressLog sets only Routine, and such a hook is called.
    ProgressHook.HasObject = true;
    // Drops the last owner while the hook still refers to it. The coding itself must go on without
    // reports.
    Owner.reset();
    Recorder Coder;
    TMemoryStream Stream(std::string(10, 'a'));
    Coder.ProcessStream(&Stream, nullptr, -1, actEncode);
    EXPECT_TRUE(Log.Reports.empty());
}

TEST(ProcessBuffer, EndsTheRunAlsoWhenCodingFails) {
    Recorder Coder;
    Coder.FailOnPiece = 1;
    std::string Data = "abc";
    EXPECT_THROW(Coder.ProcessBuffer(Data.data(), 3, actEncode), Exception);
    EXPECT_EQ(Coder.Calls, "B C E");
    // Turns the failure off and uses the same object again: since the failed run was ended, a new
    // one can start. The result is the number of bytes coded.
    Coder.FailOnPiece = 0;
    EXPECT_EQ(Coder.ProcessBuffer(Data.data(), 3, actEncode), 3);
}

// FailOnBegin would make an opened run throw, so the empty results show that the text was returned
// before BeginCoding.
TEST(ProcessText, EmptyTextOpensNoRun) {
    Recorder Coder;
    Coder.FailOnBegin = true;
    EXPECT_EQ(Coder.ProcessText("", actEncode, -1), "");
    EXPECT_EQ(Coder.ProcessText("", actDecode, -1), "");
}

// XOR with 0 leaves the bytes alone, so only the text format is seen. "AB" is 41 42 in hex, which
// format 16 writes out, while -1 gives Base64 here. Decoding accepts the text without its closing
// "=".
TEST(ProcessText, EncodesToTheFormatAndDecodesFromIt) {
    XorWith Coder(0);
    EXPECT_EQ(Coder.ProcessText("AB", actEncode, -1), "QUI=");
    EXPECT_EQ(Coder.ProcessText("QUI", actDecode, -1), "AB");
    EXPECT_EQ(Coder.ProcessText("AB", actEncode, 16), "4142");
}

} // namespace
} // namespace quorvath
