// TCipher_Blowfish: the published vectors (each row also checked against
// OpenSSL and Crypto++, so a typo in a row cannot pass unnoticed), the initial
// tables against pi, and the cyclic reading of the key. What every cipher
// keeps, against both libraries, is checked by the family driver.
#include "crypto/cipher/blowfish.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "block_cipher_util.h"
#include "cipher_oracles.h"

namespace quorvath::test {
namespace {

// Crypto++ refuses keys shorter than 4 bytes.
bool CryptoppTakes(size_t KeyLength) {
    return KeyLength >= 4 && KeyLength <= 56;
}

// Eric Young's Blowfish ECB test data (the "ecb" table of his vectors.txt, as
// published on Bruce Schneier's Blowfish page): key, clear, cipher.
const BlockVector EricYoungEcb[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
    {"07A1133E4A0B2686", "0248D43806F67172", "1730E5778BEA1DA4"},
    {"3849674C2602319E", "51454B582DDF440A", "A25E7856CF2651EB"},
    {"04B915BA43FEB5B6", "42FD443059577FA2", "353882B109CE8F1A"},
    {"0113B970FD34F2CE", "059B5E0851CF143A", "48F4D0884C379918"},
    {"0170F175468FB5E6", "0756D8E0774761D2", "432193B78951FC98"},
    {"43297FAD38E373FE", "762514B829BF486A", "13F04154D69D1AE5"},
    {"07A7137045DA2A16", "3BDD119049372802", "2EEDDA93FFD39C79"},
    {"04689104C2FD3B2F", "26955F6835AF609A", "D887E0393C2DA6E3"},
    {"37D06BB516CB7546", "164D5E404F275232", "5F99D04F5B163969"},
    {"1F08260D1AC2465E", "6B056E18759F5CCA", "4A057A3B24D3977B"},
    {"584023641ABA6176", "004BD6EF09176062", "452031C1E4FADA8E"},
    {"025816164629B007", "480D39006EE762F2", "7555AE39F59B87BD"},
    {"49793EBC79B3258F", "437540C8698F3CFA", "53C55F9CB49FC019"},
    {"4FB05E1515AB73A7", "072D43A077075292", "7A8E7BFA937E89A3"},
    {"49E95D6D4CA229BF", "02FE55778117F12A", "CF9C5D7A4986ADB5"},
    {"018310DC409B26D6", "1D9D5C5018F728C2", "D1ABB290658BC778"},
    {"1C587F1C13924FEF", "305532286D6F295A", "55CB3774D13EF201"},
    {"0101010101010101", "0123456789ABCDEF", "FA34EC4847B268B2"},
    {"1F1F1F1F0E0E0E0E", "0123456789ABCDEF", "A790795108EA3CAE"},
    {"E0FEE0FEF1FEF1FE", "0123456789ABCDEF", "C39E072D9FAC631D"},
    {"0000000000000000", "FFFFFFFFFFFFFFFF", "014933E0CDAFF6E4"},
    {"FFFFFFFFFFFFFFFF", "0000000000000000", "F21E9A77B71C49BC"},
    {"0123456789ABCDEF", "0000000000000000", "245946885754369A"},
    {"FEDCBA9876543210", "FFFFFFFFFFFFFFFF", "6B5C5A9C5D9E0A5A"},
};

// Eric Young's "set_key" data (same source): the first 1..24 bytes of
// F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677 on the block
// FEDCBA9876543210; row k is the result under the k-byte key.
const char* const SetKeyCipher[24] = {
    "F9AD597C49DB005E", "E91D21C1D961A6D6", "E9C2B70A1BC65CF3", "BE1E639408640F05",
    "B39E44481BDB1E6E", "9457AA83B1928C0D", "8BB77032F960629D", "E87A244E2CC85E82",
    "15750E7A4F4EC577", "122BA70B3AB64AE0", "3A833C9AFFC537F6", "9409DA87A90F6BF2",
    "884F80625060B8B4", "1F85031C19E11968", "79D9373A714CA34F", "93142887EE3BE15C",
    "03429E838CE2D14B", "A4299E27469FF67B", "AFD5AED1C1BC96A8", "10851C0E3858DA9F",
    "E6F51ED79B9DB21F", "64A6E14AFD36B46F", "80C7D7D45A5479AD", "05044B62FA52D080",
};
const char* const SetKeyKey = "F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677";
const char* const SetKeyPlain = "FEDCBA9876543210";

// The two text-key vectors of the Blowfish author's published test data,
// among them the 26-byte key.
struct TextKeyVector {
    const char* Key;
    const char* PlainHex;
    const char* Cipher;
};
const TextKeyVector TextKeyVectors[] = {
    {"abcdefghijklmnopqrstuvwxyz", "424C4F5746495348" /* "BLOWFISH" */, "324ED0FEF413A203"},
    {"Who is John Galt?", "FEDCBA9876543210", "CC91732B8022F684"},
};

void ExpectRow(const std::string& Key, const std::string& Plain, const std::string& Cipher) {
    SCOPED_TRACE("key " + ToHex(Key) + ", block " + ToHex(Plain));
    // The row itself against both libraries, so a typo in the table shows.
    EXPECT_EQ(ToHex(oracles::BlowfishOpenSsl(Key)->Encipher(Plain)), ToHex(Cipher));
    if (CryptoppTakes(Key.size())) {
        EXPECT_EQ(ToHex(CryptoppBlock<CryptoPP::Blowfish::Encryption>(Key, Plain)), ToHex(Cipher));
    }

    TCipher_Blowfish Ours;
    InitWith(Ours, Key);
    EXPECT_EQ(ToHex(CodeBlock(Ours, Plain, true)), ToHex(Cipher));
    EXPECT_EQ(ToHex(CodeBlock(Ours, Cipher, false)), ToHex(Plain));
}

TEST(BlowfishVectors, EricYoungEcb) {
    for (const BlockVector& Row : EricYoungEcb)
        ExpectRow(FromHex(Row.Key), FromHex(Row.Plain), FromHex(Row.Cipher));
}

TEST(BlowfishVectors, EricYoungSetKey) {
    const std::string FullKey = FromHex(SetKeyKey);
    for (size_t Length = 1; Length <= 24; ++Length)
        ExpectRow(FullKey.substr(0, Length), FromHex(SetKeyPlain),
                  FromHex(SetKeyCipher[Length - 1]));
}

TEST(BlowfishVectors, TextKeys) {
    for (const TextKeyVector& Row : TextKeyVectors)
        ExpectRow(Row.Key, FromHex(Row.PlainHex), FromHex(Row.Cipher));
}

// The hexadecimal digits of the fraction of pi, Words words of them, by
// Machin's formula pi = 16 atan(1/5) - 4 atan(1/239) in fixed point: word 0 is
// the integer part, then Words fraction words and two guard words.
std::vector<uint32_t> PiWords(size_t Words) {
    const size_t Size = Words + 3;
    using Number = std::vector<uint32_t>;
    auto Divide = [](Number& X, uint32_t D) {
        uint64_t Rest = 0;
        for (uint32_t& Word : X) {
            const uint64_t Value = (Rest << 32) | Word;
            Word = static_cast<uint32_t>(Value / D);
            Rest = Value % D;
        }
    };
    auto Add = [](Number& X, const Number& Y, bool Subtract) {
        int64_t Carry = 0;
        for (size_t I = X.size(); I-- > 0;) {
            int64_t Value = static_cast<int64_t>(X[I]) + Carry +
                            (Subtract ? -static_cast<int64_t>(Y[I]) : static_cast<int64_t>(Y[I]));
            Carry = Value < 0 ? -1 : (Value >> 32);
            X[I] = static_cast<uint32_t>(Value);
        }
    };
    auto ArcTanInverse = [&](uint32_t N) {
        Number Sum(Size), Power(Size);
        Power[0] = 1;
        Divide(Power, N);
        for (uint32_t K = 0; std::any_of(Power.begin(), Power.end(), [](uint32_t W) { return W; });
             ++K) {
            Number Term = Power;
            Divide(Term, 2 * K + 1);
            Add(Sum, Term, K % 2 == 1);
            Divide(Power, N * N);
        }
        return Sum;
    };
    Number Pi = ArcTanInverse(5), Minus = ArcTanInverse(239);
    auto Times = [](Number X, uint32_t M) {
        uint64_t Carry = 0;
        for (size_t I = X.size(); I-- > 0;) {
            const uint64_t Value = static_cast<uint64_t>(X[I]) * M + Carry;
            X[I] = static_cast<uint32_t>(Value);
            Carry = Value >> 32;
        }
        return X;
    };
    Pi = Times(Pi, 16);
    Add(Pi, Times(Minus, 4), true);
    EXPECT_EQ(Pi[0], 3u);
    return std::vector<uint32_t>(Pi.begin() + 1, Pi.begin() + 1 + static_cast<ptrdiff_t>(Words));
}

TEST(BlowfishTables, InitialTablesAreThePiDigits) {
    EXPECT_EQ(BlowfishInitialTables[0], 0x243F6A88u);
    EXPECT_EQ(BlowfishInitialTables[17], 0x8979FB1Bu);
    EXPECT_EQ(BlowfishInitialTables[18], 0xD1310BA6u);
    EXPECT_EQ(BlowfishInitialTables[BlowfishInitialWords - 1], 0x3AC372E6u);
    const std::vector<uint32_t> Pi = PiWords(BlowfishInitialWords);
    for (size_t I = 0; I < BlowfishInitialWords; ++I)
        ASSERT_EQ(BlowfishInitialTables[I], Pi[I]) << "word " << I;
}

// The keyed tables sit in Context as S0..S3 then P[0..17]; OpenSSL's key
// structure holds the same words (P first), so the whole schedule is compared.
TEST(BlowfishTables, ContextLayoutMatchesOpenSslSchedule) {
    std::mt19937_64 Random(11);
    for (size_t Length : {1u, 5u, 8u, 16u, 32u, 56u}) {
        const std::string Key = RandomBytes(Random, Length);
        BF_KEY Theirs;
        BF_set_key(&Theirs, static_cast<int>(Length),
                   reinterpret_cast<const unsigned char*>(Key.data()));
        TCipher_Blowfish Ours;
        Ours.Init(Key.data(), static_cast<int64_t>(Length), nullptr);
        ASSERT_EQ(Ours.ContextSize(), 4168);
        uint32_t S[4 * 256], P[18];
        std::memcpy(S, Ours.Context(), sizeof S);
        std::memcpy(P, Ours.Context() + TCipher_Blowfish::PArrayOffset, sizeof P);
        EXPECT_EQ(0, std::memcmp(S, Theirs.S, sizeof S)) << "key length " << Length;
        EXPECT_EQ(0, std::memcmp(P, Theirs.P, sizeof P)) << "key length " << Length;
    }
}

std::string ContextFor(const std::string& Key) {
    TCipher_Blowfish Cipher;
    InitWith(Cipher, Key);
    return ContextOf(Cipher);
}

// Key bytes are taken cyclically, even in the middle of a word: a key repeated
// whole schedules exactly as the key itself. Five bytes put the restart inside
// a word (k4 k0 k1 k2 for P[1]); 16 and 28 bytes restart on a word boundary.
// The set_key vectors above pin the same rule to published data.
TEST(BlowfishKeySchedule, KeyIsFoldedCyclically) {
    std::mt19937_64 Random(5);
    for (size_t Length : {1u, 3u, 5u, 7u, 16u, 28u}) {
        const std::string Key = RandomBytes(Random, Length);
        std::string Repeated;
        while (Repeated.size() + Length <= 56) {
            Repeated += Key;
            EXPECT_EQ(ContextFor(Repeated), ContextFor(Key))
                << "length " << Length << " x " << Repeated.size() / Length;
        }
    }
}

// Many blocks at once go through the 512-bit gathers or general registers,
// as timed on the processor: each path equals the block function alone.
TEST(BlowfishPaths, EachPathEqualsTheBlockFunction) {
    std::mt19937_64 Random(11);
    TCipher_Blowfish Cipher;
    const std::string Key = RandomBytes(Random, 32);
    Cipher.Init(Key.data(), 32, nullptr);
    Cipher.Mode = cmECB;
    for (TBlowfishPath Path : {TBlowfishPath::Gathers, TBlowfishPath::Registers}) {
        ChooseBlowfishPath(Path);
        for (size_t Count : {31u, 32u, 33u, 64u, 101u, 512u}) {
            const std::string Plain = RandomBytes(Random, Count * 8);
            std::string Single = Plain, Many = Plain;
            for (size_t At = 0; At < Single.size(); At += 8)
                Cipher.EncipherBlock(reinterpret_cast<uint8_t*>(&Single[At]));
            Cipher.EncipherBytes(Many.data(), Many.data(), static_cast<int64_t>(Many.size()));
            EXPECT_EQ(Many, Single) << Count << " blocks";
            Cipher.DecipherBytes(Many.data(), Many.data(), static_cast<int64_t>(Many.size()));
            EXPECT_EQ(Many, Plain) << Count << " blocks";
        }
    }
    ChooseBlowfishPath(TBlowfishPath::Measured);
}

} // namespace
} // namespace quorvath::test
