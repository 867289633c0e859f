// RIPEMD-128, RIPEMD-160 and RIPEMD-320: the published vectors.
#include <cryptopp/ripemd.h>

#include "crypto/hash/ripemd.h"
#include "hash_test_util.h"

namespace quorvath::test {
namespace {

// The test vectors published by Antoon Bosselaers (ESAT-COSIC, K.U. Leuven)
// on the RIPEMD-160 page: "Test vectors" of RIPEMD-128, RIPEMD-160 and, on
// the same page, RIPEMD-320.
constexpr HashVector RipeMD128Vectors[] = {
    {"", 1, "cdf26213a150dc3ecb610f18f6b38b46"},
    {"a", 1, "86be7afa339d0fc7cfc785e72f578d33"},
    {"abc", 1, "c14a12199c66e4ba84636b0f69144c77"},
    {"message digest", 1, "9e327b3d6e523062afc1132d7df9d1b8"},
    {"abcdefghijklmnopqrstuvwxyz", 1, "fd2aa607f71dc8f510714922b371834e"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
     "a1aa0689d0fafa2ddc22e88b49133a06"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 1,
     "d1e959eb179c911faea4624c60c5c702"},
    {"1234567890", 8, "3f45ef194732c2dbb2c4a2c769795fa3"},
    {"a", 1000000, "4a7f5723f954eba1216c9d8f6320431f"},
};

// Each digest is 40 lower-case hex digits, 20 bytes, and is compared as text, so the case of the
// letters matters. The row lengths probe the padding: 56 and 62 bytes leave no room for 0x80 and
// the 8-byte length field, so a second block follows. The million bytes are exactly 15625 blocks
// of 64, so the last block compressed is padding alone.
constexpr HashVector RipeMD160Vectors[] = {
    {"", 1, "9c1185a5c5e9fc54612808977ee8f548b2258d31"},
    {"a", 1, "0bdc9d2d256b3ee9daae347be6f4dc835a467ffe"},
    {"abc", 1, "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc"},
    {"message digest", 1, "5d0689ef49d2fae572b881b123a85ffa21595f36"},
    {"abcdefghijklmnopqrstuvwxyz", 1, "f71c27109c692c1b56bbdceb5b9d2865b3708dbc"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
     "12a053384a9c0c88e405a06c27dcf49ada62eb2b"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 1,
     "b0e20b6e3116640286ed3a87a5713079b21f5189"},
    {"1234567890", 8, "9b752e45573d4b39f4dbd3323cab82bf63326bfb"},
    {"a", 1000000, "52783243c1697bdbe16d37f97f68f08325dc1528"},
};

// Digests here are 80 hex digits, 40 bytes. The driver loops over the array it is given, so the
// tables need not have equal numbers of rows.
constexpr HashVector RipeMD320Vectors[] = {
    {"", 1, "22d65d5661536cdc75c1fdf5c6de7b41b9f27325ebc61e8557177d705a0ec880151c3a32a00899b8"},
    {"a", 1, "ce78850638f92658a5a585097579926dda667a5716562cfcf6fbe77f63542f99b04705d6970dff5d"},
    {"abc", 1, "de4c01b3054f8930a79d09ae738e92301e5a17085beffdc1b8d116713e74f82fa942d64cdbc4682d"},
    {"message digest", 1,
     "3a8e28502ed45d422f68844f9dd316e7b98533fa3f2a91d29f84d425c88d6b4eff727df66a7c0197"},
    {"abcdefghijklmnopqrstuvwxyz", 1,
     "cabdb1810b92470a2093aa6bce05952c28348cf43ff60841975166bb40ed234004b8824463e6b009"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1,
     "d034a7950cf722021ba4b84df769a5de2060e259df4c9bb4a4268c0e935bbc7470a969c9d072a1ac"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 1,
     "ed544940c86d67f250d232c30b7b3e5770e0c60c8cb9a4cafe3b11388af9920e1b99230b843c86a4"},
    {"a", 1000000,
     "bdee37f4371e20646b8b0d862dda16292ae36f40965e8c8509e63d1dbddecc503e2b63eb9245bb66"},
};

// Each row is checked twice, once for the class and once for Crypto++. A mistyped digest fails
// both checks, while an error in the class fails only the first.
TEST(RipeMD128, PublishedVectors) {
    CheckPublishedVectors<THash_RipeMD128, CryptoPP::RIPEMD128>(RipeMD128Vectors);
}

// The whole input goes to HashUpdate in one call, so joining split pieces in the buffer is not
// exercised here.
TEST(RipeMD160, PublishedVectors) {
    CheckPublishedVectors<THash_RipeMD160, CryptoPP::RIPEMD160>(RipeMD160Vectors);
}

// A failed row does not stop the later ones; the trace names it, for example 1000000 x "a".
TEST(RipeMD320, PublishedVectors) {
    CheckPublishedVectors<THash_RipeMD320, CryptoPP::RIPEMD320>(RipeMD320Vectors);
}

} // namespace
} // namespace quorvath::test
