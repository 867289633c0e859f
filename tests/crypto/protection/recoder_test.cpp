// A recoder gives what decoding under one cipher and encoding under another
// give, in every mode and at every length, and going back restores it.
#include <gtest/gtest.h>

#include <random>

#include "crypto/cipher/blowfish.h"
#include "crypto/protection/exceptions.h"
#include "crypto/protection/recoder.h"
#include "crypto/protection/stream.h"
#include "support/coding_objects.h"
#include "support/test_support.h"

namespace quorvath {
namespace {

TEST(Recoder, IsDecodingUnderOneAndEncodingUnderTheOtherAndGoesBack) {
    std::mt19937_64 Random(42);
    for (const TCipherMode Mode : {cmCTS, cmCBC, cmCFB, cmOFB, cmECB}) {
        // The lengths lie around the 8-byte block and the 4096-byte piece; 70001 is 8750 blocks
        // and one byte, spread over many pieces.
        for (const size_t Length : {0, 1, 7, 8, 9, 4095, 4096, 4097, 70001}) {
            SCOPED_TRACE(testing::Message() << "mode " << int(Mode) << ", " << Length << " bytes");
            TCipher_Blowfish From, To;
            From.Mode = To.Mode = Mode;
            // Between 1 and 40 random bytes, so never an empty key. The fixed seed gives the same
            // keys and data on each run.
            From.InitKey(test::RandomBytes(Random, 1 + Random() % 40), nullptr);
            To.InitKey(test::RandomBytes(Random, 1 + Random() % 40), nullptr);
            const std::string Plain = test::RandomBytes(Random, Length);
            // Both codings start from the same plain text, so New is what the recoder must make of
            // Old without the caller handling the plain bytes.
            const std::string Old = test::CodedWhole(From, Plain, actEncode);
            const std::string New = test::CodedWhole(To, Plain, actEncode);
            TRecoder Recoder(From, To);
            EXPECT_TRUE(test::CodedWhole(Recoder, Old, actEncode) == New);
            // For a recoder, decoding means the way back, from To's coding to From's.
            EXPECT_TRUE(test::CodedWhole(Recoder, New, actDecode) == Old);
        }
    }
}

TEST(Recoder, RefusesEveryOtherAction) {
    TCipher_Blowfish From, To;
    // Both ciphers get a key, so the exception comes from the action and not from a missing key.
    From.InitKey("a", nullptr);
    To.InitKey("b", nullptr);
    TRecoder Recoder(From, To);
    EXPECT_THROW(Recoder.BeginCoding(actCalculate), EProtection);
}

} // namespace
} // namespace quorvath
