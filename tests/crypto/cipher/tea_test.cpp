// TCipher_TEA and TCipher_TEAN: the published TEA and XTEA vectors (with the
// cycle count they were made with), and the clamping of the cycle count.
// Crypto++ reads the words big-endian, these classes little-endian: the
// bytes of every word are reversed between the two. What every cipher keeps,
// against Crypto++ with 16 cycles over random keys, is checked by the family
// driver.
#include "crypto/cipher/tea.h"

#include <cryptopp/tea.h>
#include <gtest/gtest.h>

#include <cstring>

#include "block_cipher_util.h"

namespace quorvath::test {
namespace {

// A class with its cycle count set before the first keying; Init clamps it
// into 16..32.
template <class Cipher> class WithCycles : public Cipher {
  public:
    // Stores the count as given, so an object holds an out-of-range value until it is keyed: the
    // clamping is left to Init, which the tests reach through InitWith. The base class depends on
    // the template parameter, so the member has to be named through this-> for the compiler to
    // look it up there.
    explicit WithCycles(int32_t Cycles) { this->CycleCount = Cycles; }
};

// Published words (most significant digit first) as our bytes.
std::string Words(const char* Hex) {
    // FromHex gives the bytes in the printed order, and SwapWords then reverses each group of
    // four: "41ea3a0a" becomes 0A 3A EA 41, which read little-endian is the word 0x41ea3a0a again.
    // Reversing twice gives the start value back, so the same helper serves for keys, plain blocks
    // and cipher blocks. The rows have blanks between their words, which FromHex has to pass over.
    return SwapWords(FromHex(Hex));
}

// Four key words, two plain words and two cipher words, in hex. The rows form a chain: the next
// key drops its first word and takes the first cipher word at its end, and the next plain block is
// the second cipher word followed by the dropped key word. After the first row, for example,
// 41ea3a0a ends the key of the second and 94baa940 begins its block. A row changed by hand
// therefore no longer fits its neighbours.
struct TeaVector {
    const char* Key;
    const char* Plain;
    const char* Cipher;
};

// Crypto++'s TestVectors/tea.txt, TEA/ECB (its source:
// http://www.cix.co.uk/~klockstone/teavect.htm): 32 cycles, 32-bit words.
const TeaVector PublishedTea[] = {
    {"00000000 00000000 00000000 00000000", "00000000 00000000", "41ea3a0a 94baa940"},
    {"00000000 00000000 00000000 41ea3a0a", "94baa940 00000000", "4e8e7829 7d8236d8"},
    {"00000000 00000000 41ea3a0a 4e8e7829", "7d8236d8 00000000", "c88ba95e e7edac02"},
    {"00000000 41ea3a0a 4e8e7829 c88ba95e", "e7edac02 00000000", "b84e28af b6b62088"},
    {"41ea3a0a 4e8e7829 c88ba95e b84e28af", "b6b62088 00000000", "a0a47295 8fadf3b3"},
    {"4e8e7829 c88ba95e b84e28af a0a47295", "8fadf3b3 41ea3a0a", "ed650698 cf9f2b79"},
    {"c88ba95e b84e28af a0a47295 ed650698", "cf9f2b79 4e8e7829", "1024eea0 6220ae1c"},
    {"b84e28af a0a47295 ed650698 1024eea0", "6220ae1c c88ba95e", "5ddf75d9 7a4ce68f"},
    {"a0a47295 ed650698 1024eea0 5ddf75d9", "7a4ce68f b84e28af", "f1be9d1e 8dd4a984"},
    {"ed650698 1024eea0 5ddf75d9 f1be9d1e", "8dd4a984 a0a47295", "d32c758c 092dabad"},
    {"1024eea0 5ddf75d9 f1be9d1e d32c758c", "092dabad ed650698", "bdb43728 f7183fc0"},
    {"5ddf75d9 f1be9d1e d32c758c bdb43728", "f7183fc0 1024eea0", "a9c3801a d9dcfb4e"},
    {"f1be9d1e d32c758c bdb43728 a9c3801a", "d9dcfb4e 5ddf75d9", "32a1e654 a9df917c"},
    {"d32c758c bdb43728 a9c3801a 32a1e654", "a9df917c f1be9d1e", "08b63bb9 b20bd3e8"},
    {"bdb43728 a9c3801a 32a1e654 08b63bb9", "b20bd3e8 d32c758c", "21410574 cc4264c6"},
    {"a9c3801a 32a1e654 08b63bb9 21410574", "cc4264c6 bdb43728", "4ec5d2e2 5ada1d89"},
    {"32a1e654 08b63bb9 21410574 4ec5d2e2", "5ada1d89 a9c3801a", "dd46249e 28aa0b4b"},
    {"08b63bb9 21410574 4ec5d2e2 dd46249e", "28aa0b4b 32a1e654", "2486dcba a713df03"},
    {"21410574 4ec5d2e2 dd46249e 2486dcba", "a713df03 08b63bb9", "b7c7af9d 1acb6cab"},
    {"4ec5d2e2 dd46249e 2486dcba b7c7af9d", "1acb6cab 21410574", "8cc0400a 9aa49fbb"},
    {"dd46249e 2486dcba b7c7af9d 8cc0400a", "9aa49fbb 4ec5d2e2", "9c241876 6cbc8c66"},
    {"2486dcba b7c7af9d 8cc0400a 9c241876", "6cbc8c66 dd46249e", "b59c5d45 a90066f9"},
    {"b7c7af9d 8cc0400a 9c241876 b59c5d45", "a90066f9 2486dcba", "b765a1b3 64b37eb0"},
    {"8cc0400a 9c241876 b59c5d45 b765a1b3", "64b37eb0 b7c7af9d", "7b172fac f5ab4933"},
    {"9c241876 b59c5d45 b765a1b3 7b172fac", "f5ab4933 8cc0400a", "fe48f4fb ada404b1"},
    {"b59c5d45 b765a1b3 7b172fac fe48f4fb", "ada404b1 9c241876", "c5294093 c1d53e3d"},
    {"b765a1b3 7b172fac fe48f4fb c5294093", "c1d53e3d b59c5d45", "759ca8e2 77a96649"},
    {"7b172fac fe48f4fb c5294093 759ca8e2", "77a96649 b765a1b3", "69c53e0f 3e979807"},
    {"fe48f4fb c5294093 759ca8e2 69c53e0f", "3e979807 7b172fac", "60388ada a21fa8e8"},
    {"c5294093 759ca8e2 69c53e0f 60388ada", "a21fa8e8 fe48f4fb", "df70a1f5 ac4aa407"},
    {"759ca8e2 69c53e0f 60388ada df70a1f5", "ac4aa407 c5294093", "d9cb4e09 92636233"},
    {"69c53e0f 60388ada df70a1f5 d9cb4e09", "92636233 759ca8e2", "7d2c6c57 7a6adb4d"},
    {"60388ada df70a1f5 d9cb4e09 7d2c6c57", "7a6adb4d 69c53e0f", "44b71215 cf25368a"},
    {"df70a1f5 d9cb4e09 7d2c6c57 44b71215", "cf25368a 60388ada", "c10105a1 ef781a18"},
    {"d9cb4e09 7d2c6c57 44b71215 c10105a1", "ef781a18 df70a1f5", "bfdb29fa 9ece39b6"},
    {"7d2c6c57 44b71215 c10105a1 bfdb29fa", "9ece39b6 d9cb4e09", "9b0b256d dc04574c"},
    {"44b71215 c10105a1 bfdb29fa 9b0b256d", "dc04574c 7d2c6c57", "f8295142 8c022711"},
    {"c10105a1 bfdb29fa 9b0b256d f8295142", "8c022711 44b71215", "61341d1c 3a85f2f0"},
    {"bfdb29fa 9b0b256d f8295142 61341d1c", "3a85f2f0 c10105a1", "f6a0d30c ad230209"},
    {"9b0b256d f8295142 61341d1c f6a0d30c", "ad230209 bfdb29fa", "3de21a3f aa0cf5c9"},
    {"f8295142 61341d1c f6a0d30c 3de21a3f", "aa0cf5c9 9b0b256d", "a7e307c6 bd52d939"},
    {"61341d1c f6a0d30c 3de21a3f a7e307c6", "bd52d939 f8295142", "017bc3a7 66fd8c77"},
    {"f6a0d30c 3de21a3f a7e307c6 017bc3a7", "66fd8c77 61341d1c", "d8f8fc86 d01b5761"},
    {"3de21a3f a7e307c6 017bc3a7 d8f8fc86", "d01b5761 f6a0d30c", "e186c41a 5e6e5a4d"},
    {"a7e307c6 017bc3a7 d8f8fc86 e186c41a", "5e6e5a4d 3de21a3f", "4368d224 dbb4e677"},
    {"017bc3a7 d8f8fc86 e186c41a 4368d224", "dbb4e677 a7e307c6", "9bd0321e 84096523"},
    {"d8f8fc86 e186c41a 4368d224 9bd0321e", "84096523 017bc3a7", "b7c56d5b 97c65866"},
    {"e186c41a 4368d224 9bd0321e b7c56d5b", "97c65866 d8f8fc86", "63a1bfac 5a5d7ca2"},
    {"4368d224 9bd0321e b7c56d5b 63a1bfac", "5a5d7ca2 e186c41a", "91f56dff 7281794f"},
    {"9bd0321e b7c56d5b 63a1bfac 91f56dff", "7281794f 4368d224", "e4c63780 019aedf7"},
    {"b7c56d5b 63a1bfac 91f56dff e4c63780", "019aedf7 9bd0321e", "a9fb56e7 35f4aeca"},
    {"63a1bfac 91f56dff e4c63780 a9fb56e7", "35f4aeca b7c56d5b", "a6537187 f0f1ba93"},
    {"91f56dff e4c63780 a9fb56e7 a6537187", "f0f1ba93 63a1bfac", "cc960eda e44c6b8f"},
    {"e4c63780 a9fb56e7 a6537187 cc960eda", "e44c6b8f 91f56dff", "e12f106d 4f1152d0"},
    {"a9fb56e7 a6537187 cc960eda e12f106d", "4f1152d0 e4c63780", "556ad853 f79992fd"},
    {"a6537187 cc960eda e12f106d 556ad853", "f79992fd a9fb56e7", "78e8e265 128df6ad"},
    {"cc960eda e12f106d 556ad853 78e8e265", "128df6ad a6537187", "f23892aa 288cb926"},
    {"e12f106d 556ad853 78e8e265 f23892aa", "288cb926 cc960eda", "1d115839 6a117fca"},
    {"556ad853 78e8e265 f23892aa 1d115839", "6a117fca e12f106d", "cf899635 5b087e34"},
    {"78e8e265 f23892aa 1d115839 cf899635", "5b087e34 556ad853", "5c60bff2 e68d88c2"},
    {"f23892aa 1d115839 cf899635 5c60bff2", "e68d88c2 78e8e265", "7072d01c bffeb50a"},
    {"1d115839 cf899635 5c60bff2 7072d01c", "bffeb50a f23892aa", "4513c5eb 9c99ae9e"},
    {"cf899635 5c60bff2 7072d01c 4513c5eb", "9c99ae9e 1d115839", "8f3a38ab 80d9c4ad"},
    {"5c60bff2 7072d01c 4513c5eb 8f3a38ab", "80d9c4ad cf899635", "2bb0f1b3 c023ed11"},
};

// The rows chain in the same way as the TEA ones, with one more cycle from each row to the next:
// the 16-cycle result 1d8e6992 9a478905 supplies the last key word and the first plain word of the
// 17-cycle row.
struct XteaVector {
    // Has to lie in 16..32. A row with 8 cycles, say, would be run with 16 by our class and could
    // not match its cipher words.
    int32_t Cycles;
    const char* Key;
    const char* Plain;
    const char* Cipher;
};

// Crypto++'s TestVectors/tea.txt, XTEA/ECB (same source): the rows made with
// 16 to 32 cycles, the counts these classes can run.
const XteaVector PublishedXtea[] = {
    {16, "6a1d78c8 08c86d67 2a65bfbe b4bd6e46", "40672bcc 3ad1ff17", "1d8e6992 9a478905"},
    {17, "08c86d67 2a65bfbe b4bd6e46 1d8e6992", "9a478905 6a1d78c8", "f8994ada 80dee76a"},
    {18, "2a65bfbe b4bd6e46 1d8e6992 f8994ada", "80dee76a 08c86d67", "0997e6ed cdfef370"},
    {19, "b4bd6e46 1d8e6992 f8994ada 0997e6ed", "cdfef370 2a65bfbe", "ece50553 10b76c66"},
    {20, "1d8e6992 f8994ada 0997e6ed ece50553", "10b76c66 b4bd6e46", "a6d39c7b dce1a473"},
    {21, "f8994ada 0997e6ed ece50553 a6d39c7b", "dce1a473 1d8e6992", "21d06fb7 fbb98544"},
    {22, "0997e6ed ece50553 a6d39c7b 21d06fb7", "fbb98544 f8994ada", "72cdd36c e1115fb6"},
    {23, "ece50553 a6d39c7b 21d06fb7 72cdd36c", "e1115fb6 0997e6ed", "25bc6eb3 e4c28ab7"},
    {24, "a6d39c7b 21d06fb7 72cdd36c 25bc6eb3", "e4c28ab7 ece50553", "4932a288 78020b9e"},
    {25, "21d06fb7 72cdd36c 25bc6eb3 4932a288", "78020b9e a6d39c7b", "25285da1 b66c4459"},
    {26, "72cdd36c 25bc6eb3 4932a288 25285da1", "b66c4459 21d06fb7", "39b0155c f227ab20"},
    {27, "25bc6eb3 4932a288 25285da1 39b0155c", "f227ab20 72cdd36c", "547571aa f38f1e39"},
    {28, "4932a288 25285da1 39b0155c 547571aa", "f38f1e39 25bc6eb3", "27f917b1 e5796aee"},
    {29, "25285da1 39b0155c 547571aa 27f917b1", "e5796aee 4932a288", "c1da8993 670f9fd2"},
    {30, "39b0155c 547571aa 27f917b1 c1da8993", "670f9fd2 25285da1", "60e2acaa d0a60db4"},
    {31, "547571aa 27f917b1 c1da8993 60e2acaa", "d0a60db4 39b0155c", "a6eb923d af20a390"},
    {32, "27f917b1 c1da8993 60e2acaa a6eb923d", "af20a390 547571aa", "d26428af 0a202283"},
};

TEST(TeaVectors, PublishedTeaWith32Cycles) {
    for (const TeaVector& Row : PublishedTea) {
        // Names the row in any failure below. The std::string at the front is needed, since two
        // plain character pointers cannot be joined with +.
        SCOPED_TRACE(std::string("key ") + Row.Key + ", block " + Row.Plain);
        // The row itself against Crypto++ (big-endian words, 32 cycles).
        EXPECT_EQ(
            ToHex(CryptoppBlock<CryptoPP::TEA::Encryption>(FromHex(Row.Key), FromHex(Row.Plain))),
            ToHex(FromHex(Row.Cipher)));
        // A new object for each row, with the count set before keying. Without the preset the
        // count would be 0, the keying would raise it to 16, and these 32-cycle rows would not
        // match.
        WithCycles<TCipher_TEA> Ours(32);
        InitWith(Ours, Words(Row.Key));
        // Stops the test at once if the count is wrong, because both block comparisons would then
        // fail for that reason and hide it.
        ASSERT_EQ(Ours.Cycles(), 32);
        EXPECT_EQ(ToHex(CodeBlock(Ours, Words(Row.Plain), true)), ToHex(Words(Row.Cipher)));
        // The way back under the same keying: deciphering must undo exactly the 32 cycles, in
        // reverse order.
        EXPECT_EQ(ToHex(CodeBlock(Ours, Words(Row.Cipher), false)), ToHex(Words(Row.Plain)));
    }
}

TEST(TeaVectors, PublishedXtea) {
    for (const XteaVector& Row : PublishedXtea) {
        SCOPED_TRACE("cycles " + std::to_string(Row.Cycles) + ", key " + Row.Key);
        // The row's own count goes to Crypto++ as an extra argument; the TEA test leaves it out
        // and gets the 32 cycles it needs. Key and block go in unswapped here, as Crypto++ reads
        // the words in the printed order.
        EXPECT_EQ(ToHex(CryptoppBlock<CryptoPP::XTEA::Encryption>(FromHex(Row.Key),
                                                                  FromHex(Row.Plain), Row.Cycles)),
                  ToHex(FromHex(Row.Cipher)));
        // The presets run from 16 to 32, so the keying leaves each of them as it is, both limits
        // included.
        WithCycles<TCipher_TEAN> Ours(Row.Cycles);
        InitWith(Ours, Words(Row.Key));
        ASSERT_EQ(Ours.Cycles(), Row.Cycles);
        EXPECT_EQ(ToHex(CodeBlock(Ours, Words(Row.Plain), true)), ToHex(Words(Row.Cipher)));
        EXPECT_EQ(ToHex(CodeBlock(Ours, Words(Row.Cipher), false)), ToHex(Words(Row.Plain)));
    }
}

// The cycle count is clamped into 16..32 at every keying and kept from one
// keying to the next.
TEST(TeaCycles, ClampedIntoSixteenToThirtyTwo) {
    // Each pair is the preset and the count expected after keying. Both limits are tried on the
    // spot and from outside, with 17 and 24 as values to be left alone. The -5 also shows that the
    // comparison is signed: taken as unsigned it would be 4294967291 and end up at 32 instead of
    // 16.
    const std::pair<int32_t, int32_t> Cases[] = {{-5, 16}, {0, 16},  {8, 16},  {16, 16},  {17, 17},
                                                 {24, 24}, {32, 32}, {33, 32}, {1000, 32}};
    // Exactly 16 and 8 bytes, so both consist of whole words and no padding comes into the
    // comparison with Crypto++.
    const std::string Key = "a key of 16 byte", Plain = "8 bytes!";
    // The same key and block as Crypto++ must be given them: "a ke" turns into "ek a". Its result
    // is swapped back below before it is compared with ours.
    const std::string PeerKey = SwapWords(Key), PeerPlain = SwapWords(Plain);
    for (const auto& [Preset, Expected] : Cases) {
        WithCycles<TCipher_TEA> Tea(Preset);
        WithCycles<TCipher_TEAN> Tean(Preset);
        InitWith(Tea, Key);
        InitWith(Tean, Key);
        EXPECT_EQ(Tea.Cycles(), Expected) << "preset " << Preset;
        EXPECT_EQ(Tean.Cycles(), Expected) << "preset " << Preset;
        // Cycles() could report the clamped count while the rounds ran with another, so the block
        // itself is compared with Crypto++ run for Expected cycles. With preset 1000, both must
        // give the 32-cycle block.
        EXPECT_EQ(ToHex(CodeBlock(Tea, Plain, true)),
                  ToHex(SwapWords(
                      CryptoppBlock<CryptoPP::TEA::Encryption>(PeerKey, PeerPlain, Expected))))
            << "preset " << Preset;
        EXPECT_EQ(ToHex(CodeBlock(Tean, Plain, true)),
                  ToHex(SwapWords(
                      CryptoppBlock<CryptoPP::XTEA::Encryption>(PeerKey, PeerPlain, Expected))))
            << "preset " << Preset;
        // A second keying, with a shorter key, must not put the count back to the minimum: a
        // preset of 24 has to stay 24.
        InitWith(Tea, "another key");
        EXPECT_EQ(Tea.Cycles(), Expected) << "kept across keyings";
    }
    // Objects made through the class objects get no preset, so this covers the count a cipher has
    // when nobody sets one.
    for (const TCipherClass* Class : {&TCipher_TEA::Class(), &TCipher_TEAN::Class()}) {
        std::unique_ptr<TCipher> Fresh = Class->Create();
        // Works for both classes only if a TCipher_TEAN is a TCipher_TEA as well. A failed cast to
        // a reference throws std::bad_cast, which fails the test.
        auto& Tea = dynamic_cast<TCipher_TEA&>(*Fresh);
        // Still 0, outside the range, because the clamping belongs to the keying and not to the
        // construction. InitWith then raises it to 16.
        EXPECT_EQ(Tea.Cycles(), 0) << Class->ClassName;
        InitWith(*Fresh, Key);
        EXPECT_EQ(Tea.Cycles(), 16) << Class->ClassName;
    }
}

TEST(TeaContext, KeyWordsThenSpareBytes) {
    TCipher_TEAN Cipher;
    // Ten bytes, so the key ends in the middle of the third word and the zero padding can be seen
    // in the words below.
    InitWith(Cipher, FromHex("00010203040506070809"));
    // Must hold before going on: the copy of 16 bytes and the string made from the 16 after them
    // would otherwise read past the context.
    ASSERT_EQ(Cipher.ContextSize(), 32);
    uint32_t K[4];
    std::memcpy(K, Cipher.Context(), sizeof K);
    EXPECT_EQ(K[0], 0x03020100u);
    EXPECT_EQ(K[1], 0x07060504u);
    // The key bytes 08 09 followed by two zeros, read little-endian. Padding at the other end of
    // the word would give 0x09080000.
    EXPECT_EQ(K[2], 0x00000908u);
    EXPECT_EQ(K[3], 0u);
    // Compared as strings of a given length, since zero bytes would end a plain C string at once.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(Cipher.Context()) + 16, 16),
              std::string(16, '\0'));
}

TEST(TeaClasses, TeaAndXteaDiffer) {
    TCipher_TEA Tea;
    TCipher_TEAN Tean;
    InitWith(Tea, "same key");
    InitWith(Tean, "same key");
    // Key, block and cycle count (0 raised to 16) are the same on both sides, so a difference can
    // come only from the ciphers themselves.
    EXPECT_NE(CodeBlock(Tea, "8 bytes!", true), CodeBlock(Tean, "8 bytes!", true));
}

} // namespace
} // namespace quorvath::test
