// HAVAL: the published digests for every pass count and output length, the
// trailer with its 64-bit bit count, the folding, and digests over 4 GiB.
#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "crypto/hash/haval.h"
#include "hash_test_util.h"

namespace quorvath::test {
namespace {

// A HAVAL class with its pass count set before the first HashInit, which
// then keeps it: reaches the pass/length pairs no registered class has.
template <class HavalT> class HavalWithPasses : public HavalT {
  public:
    // The base is a template parameter, so PassCount is a dependent name and is found only through
    // this->. The value must be in place before HashInit runs, which is why the constructor sets
    // it and no setter exists.
    explicit HavalWithPasses(int32_t Passes) { this->PassCount = Passes; }
};

// Maps a digest size in bytes to the HAVAL class of that length and hashes Data in one update.
// Each HavalWithPasses instantiation is a type of its own, so every size needs its own branch with
// its own local object. The default branch takes 32 and any other value: a table row with an
// unsupported size would be hashed with 256 bits of output and show up as a digest mismatch.
std::string HavalDigest(int32_t Passes, int32_t DigestSize, std::string_view Data) {
    switch (DigestSize) {
    case 16: {
        HavalWithPasses<THash_Haval128> Hash(Passes);
        return HexDigestOf(Hash, Data);
    }
    case 20: {
        HavalWithPasses<THash_Haval160> Hash(Passes);
        return HexDigestOf(Hash, Data);
    }
    case 24: {
        HavalWithPasses<THash_Haval192> Hash(Passes);
        return HexDigestOf(Hash, Data);
    }
    case 28: {
        HavalWithPasses<THash_Haval224> Hash(Passes);
        return HexDigestOf(Hash, Data);
    }
    default: {
        HavalWithPasses<THash_Haval256> Hash(Passes);
        return HexDigestOf(Hash, Data);
    }
    }
}

// The registered class of each length, with the pass count it implies.
std::unique_ptr<THash> RegisteredHaval(int32_t DigestSize) {
    // Compares the size each descriptor states, so the choice follows the descriptors and not a
    // second table of sizes. The null argument makes an instance that is chained to nothing.
    for (const THashClass* Class :
         {&THash_Haval128::Class(), &THash_Haval160::Class(), &THash_Haval192::Class(),
          &THash_Haval224::Class(), &THash_Haval256::Class()})
        if (Class->DigestSize == DigestSize) return Class->Create(nullptr);
    // A length other than 16, 20, 24, 28 or 32 gives null. LengthsAroundTheTrailer dereferences
    // the result directly, so the rows of BoundaryVectors must keep to these five lengths.
    return nullptr;
}

// The expected rule, written out apart from the classes: 16 and 20 bytes take 3 passes, 24 and 28
// take 4, and 32 takes 5. It decides which rows of HavalVectors a registered class must reproduce
// too.
int32_t RegisteredPasses(int32_t DigestSize) {
    return DigestSize <= 20 ? 3 : DigestSize <= 28 ? 4 : 5;
}

// One row of the table below. DigestSize counts bytes, so 16 stands for HAVAL-128. Digest is
// compared as text with the output of ToHex, so it must be written in lower case and hold two
// digits per byte.
struct HavalVector {
    int32_t Passes;
    int32_t DigestSize;
    std::string_view Input;
    std::string_view Digest;
};

// Inputs: the certification strings of the HAVAL reference implementation
// (Y. Zheng, J. Pieprzyk, J. Seberry, "HAVAL - a one-way hashing algorithm
// with variable length of output", haval-1.1). Digests: those published with
// it (for instance HAVAL-128/3 of "" and "a", HAVAL-256/5 of ""), all of
// them confirmed with PHP 8.2's hash extension, since none of Crypto++,
// Botan, libgcrypt and OpenSSL implements HAVAL.
constexpr HavalVector HavalVectors[] = {
    {3, 16, "", "c68f39913f901f3ddf44c707357a7d70"},
    {3, 16, "a", "0cd40739683e15f01ca5dbceef4059f1"},
    {3, 16, "HAVAL", "dc1f3c893d17cc4edd9ae94af76a0af0"},
    {3, 16, "0123456789", "d4be2164ef387d9f4d46ea8efb180cf5"},
    {3, 16, "abcdefghijklmnopqrstuvwxyz", "dc502247fb3eb8376109eda32d361d82"},
    {3, 16, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "de5eb3f7d9eb08fae7a07d68e3047ec6"},
    {3, 20, "", "d353c3ae22a25401d257643836d7231a9a95f953"},
    {3, 20, "a", "4da08f514a7275dbc4cece4a347385983983a830"},
    {3, 20, "HAVAL", "8822bc6f3e694e73798920c77ce3245120dd8214"},
    {3, 20, "0123456789", "be68981eb3ebd3f6748b081ee5d4e1818f9ba86c"},
    {3, 20, "abcdefghijklmnopqrstuvwxyz", "eba9fa6050f24c07c29d1834a60900ea4e32e61b"},
    {3, 20, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "97dc988d97caae757be7523c4e8d4ea63007a4b9"},
    {3, 24, "", "e9c48d7903eaf2a91c5b350151efcb175c0fc82de2289a4e"},
    {3, 24, "a", "b359c8835647f5697472431c142731ff6e2cddcacc4f6e08"},
    {3, 24, "HAVAL", "8da26ddab4317b392b22b638998fe65b0fbe4610d345cf89"},
    {3, 24, "0123456789", "de561f6d818a760d65bdd2823abe79cdd97e6cfa4021b0c8"},
    {3, 24, "abcdefghijklmnopqrstuvwxyz", "a25e1456e6863e7d7c74017bb3e098e086ad4be0580d7056"},
    {3, 24, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "def6653091e3005b43a61681014a066cd189009d00856ee7"},
    {3, 28, "", "c5aae9d47bffcaaf84a8c6e7ccacd60a0dd1932be7b1a192b9214b6d"},
    {3, 28, "a", "731814ba5605c59b673e4caae4ad28eeb515b3abc2b198336794e17b"},
    {3, 28, "HAVAL", "ad33e0596c575d7175e9f72361ca767c89e46e2609d88e719ee69aaa"},
    {3, 28, "0123456789", "ee345c97a58190bf0f38bf7ce890231aa5fcf9862bf8e7bebbf76789"},
    {3, 28, "abcdefghijklmnopqrstuvwxyz",
     "06ae38ebc43db58bd6b1d477c7b4e01b85a1e7b19b0bd088e33b58d1"},
    {3, 28, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "939f7ed7801c1ce4b32bc74a4056eee6081c999ed246907adba880a7"},
    {3, 32, "", "4f6938531f0bc8991f62da7bbd6f7de3fad44562b8c6f4ebf146d5b4e46f7c17"},
    {3, 32, "a", "47c838fbb4081d9525a0ff9b1e2c05a98f625714e72db289010374e27db021d8"},
    {3, 32, "HAVAL", "91850c6487c9829e791fc5b58e98e372f3063256bb7d313a93f1f83b426aedcc"},
    {3, 32, "0123456789", "63238d99c02be18c3c5db7cce8432f51329012c228ccc17ef048a5d0fd22d4ae"},
    {3, 32, "abcdefghijklmnopqrstuvwxyz",
     "72fad4bde1da8c8332fb60561a780e7f504f21547b98686824fc33fc796afa76"},
    {3, 32, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "899397d96489281e9e76d5e65abab751f312e06c06c07c9c1d42abd31bb6a404"},
    {4, 16, "", "ee6bbf4d6a46a679b3a856c88538bb98"},
    {4, 16, "a", "5cd07f03330c3b5020b29ba75911e17d"},
    {4, 16, "HAVAL", "958195d3dac591030eaa0292a37a0cf2"},
    {4, 16, "0123456789", "2215d3702a80025c858062c53d76cbe5"},
    {4, 16, "abcdefghijklmnopqrstuvwxyz", "b2a73b99775ffb17cd8781b85ec66221"},
    {4, 16, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "cad57c0563bda208d66bb89eb922e2a2"},
    {4, 20, "", "1d33aae1be4146dbaaca0b6e70d7a11f10801525"},
    {4, 20, "a", "e0a5be29627332034d4dd8a910a1a0e6fe04084d"},
    {4, 20, "HAVAL", "221ba4dd206172f12c2eba3295fde08d25b2f982"},
    {4, 20, "0123456789", "e387c743d14df304ce5c7a552f4c19ca9b8e741c"},
    {4, 20, "abcdefghijklmnopqrstuvwxyz", "1c7884af86d11ac120fe5df75cee792d2dfa48ef"},
    {4, 20, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "148334aad24b658bdc946c521cdd2b1256608c7b"},
    {4, 24, "", "4a8372945afa55c7dead800311272523ca19d42ea47b72da"},
    {4, 24, "a", "856c19f86214ea9a8a2f0c4b758b973cce72a2d8ff55505c"},
    {4, 24, "HAVAL", "0c1396d7772689c46773f3daaca4efa982adbfb2f1467eea"},
    {4, 24, "0123456789", "c3a5420bb9d7d82a168f6624e954aaa9cdc69fb0f67d785e"},
    {4, 24, "abcdefghijklmnopqrstuvwxyz", "2e2e581d725e799fda1948c75e85a28cfe1cf0c6324a1ada"},
    {4, 24, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "e5c9f81ae0b31fc8780fc37cb63bb4ec96496f79a9b58344"},
    {4, 28, "", "3e56243275b3b81561750550e36fcd676ad2f5dd9e15f2e89e6ed78e"},
    {4, 28, "a", "742f1dbeeaf17f74960558b44f08aa98bdc7d967e6c0ab8f799b3ac1"},
    {4, 28, "HAVAL", "85538ffc06f3b1c693c792c49175639666f1dde227da8bd000c1e6b4"},
    {4, 28, "0123456789", "bebd7816f09baeecf8903b1b9bc672d9fa428e462ba699f814841529"},
    {4, 28, "abcdefghijklmnopqrstuvwxyz",
     "a0ac696cdb2030fa67f6cc1d14613b1962a7b69b4378a9a1b9738796"},
    {4, 28, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "3e63c95727e0cd85d42034191314401e42ab9063a94772647e3e8e0f"},
    {4, 32, "", "c92b2e23091e80e375dadce26982482d197b1a2521be82da819f8ca2c579b99b"},
    {4, 32, "a", "e686d2394a49b44d306ece295cf9021553221db132b36cc0ff5b593d39295899"},
    {4, 32, "HAVAL", "e20643cfa66f5be2145d13ed09c2ff622b3f0da426a693fa3b3e529ca89e0d3c"},
    {4, 32, "0123456789", "ace5d6e5b155f7c9159f6280327b07cbd4ff54143dc333f0582e9bceb895c05d"},
    {4, 32, "abcdefghijklmnopqrstuvwxyz",
     "124f6eb645dc407637f8f719cc31250089c89903bf1db8fac21ea4614df4e99a"},
    {4, 32, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "46a3a1dfe867ede652425ccd7fe8006537ead26372251686bea286da152dc35a"},
    {5, 16, "", "184b8482a0c050dca54b59c7f05bf5dd"},
    {5, 16, "a", "f23fbe704be8494bfa7a7fb4f8ab09e5"},
    {5, 16, "HAVAL", "c97990f4fcc8fba76af935c405995355"},
    {5, 16, "0123456789", "466fdcd81c3477cac6a31ffa1c999ca8"},
    {5, 16, "abcdefghijklmnopqrstuvwxyz", "0efff71d7d14344cba1f4b25f924a693"},
    {5, 16, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "4b27d04ddb516bdcdfeb96eb8c7c8e90"},
    {5, 20, "", "255158cfc1eed1a7be7c55ddd64d9790415b933b"},
    {5, 20, "a", "f5147df7abc5e3c81b031268927c2b5761b5a2b5"},
    {5, 20, "HAVAL", "7730ca184cea2272e88571a7d533e035f33b1096"},
    {5, 20, "0123456789", "41cc7c1267e88cef0bb93697d0b6c8afe59061e6"},
    {5, 20, "abcdefghijklmnopqrstuvwxyz", "917836a9d27eed42d406f6002e7d11a0f87c404c"},
    {5, 20, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "6ddbde98ea1c4f8c7f360fb9163c7c952680aa70"},
    {5, 24, "", "4839d0626f95935e17ee2fc4509387bbe2cc46cb382ffe85"},
    {5, 24, "a", "5ffa3b3548a6e2cfc06b7908ceb5263595df67cf9c4b9341"},
    {5, 24, "HAVAL", "794a896d1780b76e2767cc4011bad8885d5ce6bd835a71b8"},
    {5, 24, "0123456789", "a0b635746e6cffffd4b4a503620fef1040c6c0c5c326476e"},
    {5, 24, "abcdefghijklmnopqrstuvwxyz", "85f1f1c0eca04330cf2de5c8c83cf85a611b696f793284de"},
    {5, 24, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "d651c8ac45c9050810d9fd64fc919909900c4664be0336d0"},
    {5, 28, "", "4a0513c032754f5582a758d35917ac9adf3854219b39e3ac77d1837e"},
    {5, 28, "a", "67b3cb8d4068e3641fa4f156e03b52978b421947328bfb9168c7655d"},
    {5, 28, "HAVAL", "9d7ae77b8c5c8c1c0ba854ebe3b2673c4163cfd304ad7cd527ce0c82"},
    {5, 28, "0123456789", "59836d19269135bc815f37b2aeb15f894b5435f2c698d57716760f2b"},
    {5, 28, "abcdefghijklmnopqrstuvwxyz",
     "1b360acff7806502b5d40c71d237cc0c40343d2000ae2f65cf487c94"},
    {5, 28, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "180aed7f988266016719f60148ba2c9b4f5ec3b9758960fc735df274"},
    {5, 32, "", "be417bb4dd5cfb76c7126f4f8eeb1553a449039307b1a3cd451dbfdc0fbbe330"},
    {5, 32, "a", "de8fd5ee72a5e4265af0a756f4e1a1f65c9b2b2f47cf17ecf0d1b88679a3e22f"},
    {5, 32, "HAVAL", "153d2c81cd3c24249ab7cd476934287af845af37f53f51f5c7e2be99ba28443f"},
    {5, 32, "0123456789", "357e2032774abbf5f04d5f1dec665112ea03b23e6e00425d0df75ea155813126"},
    {5, 32, "abcdefghijklmnopqrstuvwxyz",
     "c9c7d8afa159fd9e965cb83ff5ee6f58aeda352c0eff005548153a61551c38ee"},
    {5, 32, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "b45cb6e62f2b1320e4f8f1b0b273d45add47c321fd23999dcf403ac37636d963"},
};

// Each row goes through HavalWithPasses, which can take any pass count. Rows whose pass count is
// the one implied by their length also go through the registered class. With six inputs per pair,
// the table has 90 rows and 30 of them are checked both ways.
TEST(Haval, PublishedVectorsOfEveryPassCountAndLength) {
    for (const HavalVector& Vector : HavalVectors) {
        // The size is turned into bits for the message, so the row {3, 16, "a"} is reported as
        // HAVAL-128/3 of "a".
        SCOPED_TRACE(testing::Message() << "HAVAL-" << 8 * Vector.DigestSize << "/" << Vector.Passes
                                        << " of \"" << Vector.Input << "\"");
        EXPECT_EQ(HavalDigest(Vector.Passes, Vector.DigestSize, Vector.Input), Vector.Digest);
        if (Vector.Passes == RegisteredPasses(Vector.DigestSize)) {
            // The registered class of this length computes it on its own.
            const std::unique_ptr<THash> Hash = RegisteredHaval(Vector.DigestSize);
            // ASSERT and not EXPECT, because the next line dereferences the pointer; a null ends
            // the test here.
            ASSERT_NE(Hash, nullptr);
            EXPECT_EQ(HexDigestOf(*Hash, Vector.Input), Vector.Digest);
        }
    }
}

// A row without a pass count, since the registered class of DigestSize supplies it. Length is the
// number of PatternBytes to hash, so the long inputs need not be spelled out.
struct LengthVector {
    int32_t DigestSize;
    size_t Length;
    std::string_view Digest;
};

// Around the trailer (lengths 117, 118 and 127 modulo 128) of PatternBytes,
// each registered class; digests computed with PHP 8.2's hash extension.
constexpr LengthVector BoundaryVectors[] = {
    {16, 117, "ccecbc73e1dfe7d8ccd03781ba50086f"},
    {16, 118, "9f6036b405fbe595c812446224b7d067"},
    {16, 127, "8d14c4c4c4d866a73cccb3276414c61d"},
    {16, 128, "fd1f520f9d6be9ab97992affc60ad7be"},
    {16, 245, "3fc337530713ee78cf6e4d3eb1d977a9"},
    {16, 246, "3dd12d65c65c9f4186187b457cfca102"},
    {20, 117, "594373891eb80ae87f8aed80429bdbfdc211c2ce"},
    {20, 118, "6308af43059ae0eb87560f1f60b48e56a3a4912f"},
    {20, 127, "16827737b8bb5f9f46fb37056b0290e908ce742c"},
    {20, 128, "af317ef91dc37a7c27ed06c1180dc3ad635c5f03"},
    {20, 245, "eca5b1b5be0545521ef58942d8af74319e12281a"},
    {20, 246, "0d2f9c943648c09502eda17b9634ecf787f2a7d5"},
    {24, 117, "75391d39d282930a0478a9b515fe8fdef72c5dd5233ed807"},
    {24, 118, "6179fc5ebf763bce0c775349bb18ceaf753eac70c29d5490"},
    {24, 127, "59c1cf7fa62de26726b6c1301b7ab19c5fc9006555048ddf"},
    {24, 128, "cb48a6fd703ec31705ccf387004f644f8a959a739f47bd15"},
    {24, 245, "fa1cc9ec9b5fd69d882151aea4173df6101014fe9449c239"},
    {24, 246, "e1cffe7d721694661bedf8433b6fe5b652d733ed425eebe2"},
    {28, 117, "4c9cdf95293652750b8bd7019652d6b3bc21a6d5c74db062a578b775"},
    {28, 118, "1aac7a76cfd9dba6731720f72ea7690972df78bef97de420f05a1d7d"},
    {28, 127, "e85f95249dbdc86ea15f6089283882a36f77cdbeff4e323c22f1c4cd"},
    {28, 128, "cfa5549c38cfa3831b580541f0efb2e0d8e2e47291fae368f3e13271"},
    {28, 245, "cfefcc7b5665550dde7d0ff8d6438b74a0212634515c2508e2d1ef8e"},
    {28, 246, "78e395d61a8538a4aee6ff69dc8886b8aa403bfaf3918d2367bf17b7"},
    {32, 117, "8f71e2c36b97fe3f1a45f9cc71d46e3a49baba0f8e96948bb9f45959960920a1"},
    {32, 118, "22093f3820b37dd36b552f16956823df4e154e2510585595e3235741b82d478a"},
    {32, 127, "6b8d987a4db65983f1151c8424d560b6b759fcf9e18ba0645f6769680f88364c"},
    {32, 128, "308a7faf254e964afab17776be9004978c991379d96f78113b64732429f51ba9"},
    {32, 245, "3d55763a04930e7ef8d49ce7ad5ef99cc5e23f88603b4d43a681c93476858a4b"},
    {32, 246, "f89c5d9bafee75c9c990240f179f7dce496fe7fe732c318b517a162d0cfea475"},
};

// The marker byte 0x01 and the 10 trailer bytes need 11 bytes after the data. With 117 bytes, 117
// + 11 = 128 just fills the block; with 118 the sum is 129 and the trailer moves to another block.
// The lengths 245 and 246 are the same two cases after one full block (128 + 117 and 128 + 118),
// and 128 leaves no data at all in the last block.
TEST(Haval, LengthsAroundTheTrailer) {
    // Up to 117 bytes in the last block the trailer still fits; from 118 on
    // an extra block follows.
    for (const LengthVector& Vector : BoundaryVectors) {
        SCOPED_TRACE(testing::Message()
                     << 8 * Vector.DigestSize << " bits, " << Vector.Length << " bytes");
        const std::unique_ptr<THash> Hash = RegisteredHaval(Vector.DigestSize);
        // HexDigestOf takes a view of the temporary string. The string lives until the end of the
        // full expression, so the view stays valid for the whole hash run.
        EXPECT_EQ(HexDigestOf(*Hash, PatternBytes(Vector.Length)), Vector.Digest);
    }
}

// Checks the pass count after the first HashInit and again after a complete run, so a pass count
// that is lost or changed by hashing or by a restart would show.
TEST(Haval, RegisteredClassesTakeThePassCountOfTheirLength) {
    struct Case {
        std::unique_ptr<THash> Hash;
        int32_t Passes;
    };
    // A plain array, because the unique_ptr makes Case move-only and its elements could not be
    // copied out of an initializer list into a vector.
    Case Cases[] = {{std::make_unique<THash_Haval128>(), 3},
                    {std::make_unique<THash_Haval160>(), 3},
                    {std::make_unique<THash_Haval192>(), 4},
                    {std::make_unique<THash_Haval224>(), 4},
                    {std::make_unique<THash_Haval256>(), 5}};
    for (Case& C : Cases) {
        // Passes() is reached through THash_Haval256 for all five objects. This works only while
        // the shorter classes derive from it; if one stopped doing so, the reference cast would
        // throw std::bad_cast and fail the test.
        auto& Haval = dynamic_cast<THash_Haval256&>(*C.Hash);
        SCOPED_TRACE(Haval.ClassType().ClassName);
        Haval.HashInit();
        EXPECT_EQ(Haval.Passes(), C.Passes);
        Haval.HashUpdate("abc", 3);
        Haval.HashFinal();
        Haval.HashInit(); // a second start keeps the pass count
        EXPECT_EQ(Haval.Passes(), C.Passes);
    }
    // A pass count set beforehand stays through every HashInit.
    HavalWithPasses<THash_Haval128> Five(5);
    // Five passes differ from the 3 that the 128-bit class takes by itself, so a HashInit that put
    // the default back would be noticed.
    Five.HashInit();
    Five.HashInit();
    EXPECT_EQ(Five.Passes(), 5);
}

// Records every block compressed by a HAVAL class and can set the byte
// count as if that many bytes had been fed.
template <class HavalT> class HavalRecorder : public HavalT {
  public:
    // The records are static because Record is called through a plain function pointer and has no
    // object to write to. All recorders of one HavalT therefore share them, and a test must clear
    // them before the part it measures. Recorders of different classes are separate instantiations
    // and do not mix.
    static inline std::vector<std::array<uint8_t, 128>> Blocks;
    static inline std::vector<const uint8_t*> Addresses;
    static inline std::array<uint32_t, 8> LastState{}; // after the last compression

    // The base runs first, so that Compress holds the real routine when it is saved in Original;
    // only then does Record take its place. The base must set Compress anew on each start if one
    // object is started twice, since otherwise Original would become Record and call itself
    // without end.
    void HashInit() override {
        HavalT::HashInit();
        Original = this->Compress;
        this->Compress = &Record;
    }
    // Changes the count alone: the buffer keeps its contents and nothing is compressed. It belongs
    // after HashInit and before the update or final call under test, which then takes both its
    // place in the block and the length field from this count.
    void PretendFed(uint64_t Bytes) { this->Count = Bytes; }
    // Lets a test tell a block compressed out of the internal buffer from one read directly from
    // the caller's memory.
    const uint8_t* BufferAddress() const { return this->Buffer; }

  private:
    static inline typename HavalT::TCompress Original = nullptr;
    // Stands in for the compression function and still does the real work through Original, so
    // digests stay correct while recording.
    static void Record(uint32_t* State, const uint8_t* Block) {
        Addresses.push_back(Block);
        Blocks.emplace_back();
        // The contents are copied at once, because the buffer behind Block is reused for later
        // data and the saved address alone would not preserve them.
        std::memcpy(Blocks.back().data(), Block, 128);
        Original(State, Block);
        // Taken after Original has returned, and overwritten by each block. When HashFinal is
        // done, it holds the eight state words before any folding to a shorter output.
        std::memcpy(LastState.data(), State, sizeof(LastState));
    }
};

// Fed is the pretended byte count, FinalBlocks the number of blocks HashFinal must then compress
// (1 or 2), and LengthField is 8 * Fed modulo 2^64.
struct TrailerCase {
    uint64_t Fed;
    size_t FinalBlocks;
    uint64_t LengthField;
};

// Builds the expected final blocks by hand and compares them with what HashFinal really
// compressed, so a wrong trailer byte is seen directly and not just as a different digest. The
// cases cross both limits: 117 against 118 bytes in the last block, and 2^32 bytes in total. For
// 0x100000076 the low part is 118, so two blocks are due, although the count itself is past 32
// bits.
template <class HavalT> void CheckTrailers(uint8_t VersionAndPasses, uint8_t LengthByte) {
    // The last block: 0x01 after the data, zeros, byte 118 the version (1)
    // and pass count, byte 119 the output length in bits / 4, bytes 120..127
    // the bit count little-endian, 64 bits wide.
    constexpr TrailerCase Cases[] = {
        {0, 1, 0},
        {117, 1, 936},
        {118, 2, 944},
        {127, 2, 1016},
        {128, 1, 1024},
        {245, 1, 1960},
        {246, 2, 1968},
        {0xFFFFFFFFull, 2, 0x7FFFFFFF8ull},
        {0x100000000ull, 1, 0x800000000ull},
        {0x100000075ull, 1, 0x8000003A8ull},
        {0x100000076ull, 2, 0x8000003B0ull},
        {0x2000000000000003ull, 1, 24}, // the bit count modulo 2^64
    };
    using Recorder = HavalRecorder<HavalT>;
    for (const TrailerCase& Case : Cases) {
        SCOPED_TRACE(testing::Message()
                     << HavalT::Class().ClassName << ", " << Case.Fed << " bytes");
        Recorder Hash;
        Hash.HashInit();
        Hash.PretendFed(Case.Fed); // the buffered bytes count as zeros
        // Blocks is shared by all cases of this class, so what the previous case recorded has to
        // go before HashFinal adds its own.
        Recorder::Blocks.clear();
        Hash.HashFinal();
        // The comparison below builds on this number, so a wrong count ends the check for this
        // class at once.
        ASSERT_EQ(Recorder::Blocks.size(), Case.FinalBlocks);

        std::vector<uint8_t> Expected(128 * Case.FinalBlocks, 0);
        // The marker lies in the first of the final blocks, the trailer in the last. For 118
        // bytes, Expected has 256 bytes, the marker is at 118, Last is 128 and the trailer fills
        // 246 to 255. For 117 bytes both share one block, with the marker at 117 right before the
        // trailer at 118.
        Expected[Case.Fed % 128] = 0x01;
        const size_t Last = Expected.size() - 128;
        Expected[Last + 118] = VersionAndPasses;
        Expected[Last + 119] = LengthByte;
        // Lowest byte first: for 117 bytes the field is 936 = 0x3A8, so byte 120 is A8, byte 121
        // is 03 and the other six are zero.
        for (int I = 0; I < 8; ++I)
            Expected[Last + 120 + I] = static_cast<uint8_t>(Case.LengthField >> (8 * I));
        std::vector<uint8_t> Actual;
        for (const auto& Block : Recorder::Blocks)
            Actual.insert(Actual.end(), Block.begin(), Block.end());
        // Compared as hexadecimal text, so that a failure prints both block sequences in readable
        // form.
        EXPECT_EQ(ToHex(Actual.data(), Actual.size()), ToHex(Expected.data(), Expected.size()));
    }
}

// The first argument is the pass count times 8 plus the version: 3 * 8 + 1 = 0x19, 4 * 8 + 1 =
// 0x21 and 5 * 8 + 1 = 0x29. The second is the output length in bits divided by 4, for instance
// 160 / 4 = 40.
TEST(HavalFrame, TrailerWithVersionPassesLengthAndSixtyFourBitCount) {
    CheckTrailers<THash_Haval128>(0x19, 32);
    CheckTrailers<THash_Haval160>(0x19, 40);
    CheckTrailers<THash_Haval192>(0x21, 48);
    CheckTrailers<THash_Haval224>(0x21, 56);
    CheckTrailers<THash_Haval256>(0x29, 64);
}

// Follows the addresses handed to the compression function to see when data is copied and when it
// is not. Only a block that was begun by an earlier update goes through the buffer.
TEST(HavalFrame, WholeBlocksAreCompressedWhereTheyLie) {
    using Recorder = HavalRecorder<THash_Haval256>;
    // The fill value does not matter, since addresses and not digests are compared.
    std::vector<uint8_t> Data(700, 0x5C);
    Recorder Hash;
    Hash.HashInit();
    Recorder::Addresses.clear();
    Hash.HashUpdate(Data.data(), 10);
    // Of these 500 bytes, 118 fill up the 10 already buffered. The next whole blocks then begin at
    // Data + 128 and Data + 256, and 510 - 3 * 128 = 126 bytes are left.
    Hash.HashUpdate(Data.data() + 10, 500);
    // The first block is completed in the buffer, the next two are read in
    // place, and 126 bytes wait in the buffer.
    ASSERT_EQ(Recorder::Addresses.size(), 3u);
    EXPECT_EQ(Recorder::Addresses[0], Hash.BufferAddress());
    EXPECT_EQ(Recorder::Addresses[1], Data.data() + 128);
    EXPECT_EQ(Recorder::Addresses[2], Data.data() + 256);
    Hash.HashUpdate(Data.data() + 510, 1); // 127 bytes: no block yet
    EXPECT_EQ(Recorder::Addresses.size(), 3u);
    // Byte 512 completes the fourth block. Its parts came from three updates, so it can only be
    // compressed from the buffer.
    Hash.HashUpdate(Data.data() + 511, 1);
    ASSERT_EQ(Recorder::Addresses.size(), 4u);
    EXPECT_EQ(Recorder::Addresses[3], Hash.BufferAddress());
}

// Crosses 2^32 within an update, where CheckTrailers starts from counts that are already set. This
// shows a count that loses its carry when it is advanced.
TEST(HavalFrame, ByteCountCarriesPastFourGiB) {
    using Recorder = HavalRecorder<THash_Haval224>;
    Recorder Hash;
    Hash.HashInit();
    Hash.PretendFed(0xFFFFFFF0); // 112 bytes of the current block counted
    const std::string Data(40, 'x');
    // 0xFFFFFFF0 modulo 128 is 112, so 16 of the 40 bytes complete the block. The count becomes
    // 2^32 - 16 + 40 = 2^32 + 24.
    Hash.HashUpdate(Data.data(), 40); // completes the block; 24 bytes wait
    // Drops the block that the update completed, so that Blocks[0] is the one HashFinal pads.
    Recorder::Blocks.clear();
    Hash.HashFinal();
    ASSERT_EQ(Recorder::Blocks.size(), 1u);
    // The bit count is 0x8000000C0, stored lowest byte first. A count cut to 32 bits would lack
    // the 08 in the fifth byte.
    EXPECT_EQ(ToHex(Recorder::Blocks[0].data() + 120, 8), "c000000008000000"); // (2^32 + 24) * 8
}

// The recorder supplies the unfolded words, the test folds them here by its own formulas, and the
// unmodified class supplies the digest to compare with. The additions wrap modulo 2^32, as
// uint32_t does.
TEST(HavalFrame, FoldingOfEachLength) {
    // The folding formulas applied to the eight words left by the last
    // compression give the digest of each shorter class.
    const std::string Input = PatternBytes(300);
    // The argument serves to pick the recorder type and to run the hash once. The digest itself is
    // ignored; the result is read from the static LastState, which the last of the three blocks of
    // this 300-byte input has written.
    auto Unfolded = [&](auto Recorder) {
        using RecorderT = decltype(Recorder);
        HexDigestOf(Recorder, Input);
        return RecorderT::LastState;
    };
    // N must lie between 1 and 31, because a shift by 32 is undefined for a 32-bit value.
    auto Rotr = [](uint32_t X, int N) { return (X >> N) | (X << (32 - N)); };
    // Prints the words as they lie in memory, 4 bytes each, which on a little-endian machine puts
    // the low byte of each word first.
    auto Hex = [](const uint32_t* D, size_t Count) { return ToHex(D, 4 * Count); };

    std::array<uint32_t, 8> D = Unfolded(HavalRecorder<THash_Haval224>());
    uint32_t F[8];
    std::memcpy(F, D.data(), 32);
    // For 224 bits, only the eighth word is left over. It is cut from the top into fields of 5, 5,
    // 4, 5, 4, 5 and 4 bits, 32 in all, and one field is added to each word that stays.
    F[0] += (D[7] >> 27) & 0x1F;
    F[1] += (D[7] >> 22) & 0x1F;
    F[2] += (D[7] >> 18) & 0x0F;
    F[3] += (D[7] >> 13) & 0x1F;
    F[4] += (D[7] >> 9) & 0x0F;
    F[5] += (D[7] >> 4) & 0x1F;
    F[6] += D[7] & 0x0F;
    EXPECT_EQ(HexDigestOf<THash_Haval224>(Input), Hex(F, 7));

    D = Unfolded(HavalRecorder<THash_Haval192>());
    std::memcpy(F, D.data(), 32);
    // For 192 bits, words 6 and 7 are both cut at bits 5, 10, 16, 21 and 26, and each result word
    // gets one field of either. Here the two fields lie at opposite ends: the rotation by 26
    // brings bits 26 to 31 of D[6] down to 0 to 5 and puts bits 0 to 4 of D[7] right above them,
    // at 6 to 10. The later fields are adjacent already, so a plain shift is enough.
    F[0] += Rotr((D[7] & 0x1F) | (D[6] & 0xFC000000), 26);
    F[1] += (D[7] & 0x3E0) | (D[6] & 0x1F);
    F[2] += ((D[7] & 0xFC00) | (D[6] & 0x3E0)) >> 5;
    F[3] += ((D[7] & 0x1F0000) | (D[6] & 0xFC00)) >> 10;
    F[4] += ((D[7] & 0x3E00000) | (D[6] & 0x1F0000)) >> 16;
    F[5] += ((D[7] & 0xFC000000) | (D[6] & 0x3E00000)) >> 21;
    EXPECT_EQ(HexDigestOf<THash_Haval192>(Input), Hex(F, 6));

    D = Unfolded(HavalRecorder<THash_Haval160>());
    std::memcpy(F, D.data(), 32);
    // For 160 bits, words 5, 6 and 7 are cut at bits 6, 12, 19 and 25. After the rotation by 19,
    // the field of D[5] is at bits 0 to 5, that of D[6] at 6 to 12 and that of D[7] at 13 to 18.
    // The sum for F[2] needs no shift, as its three fields already lie in that order from bit 0.
    F[0] += Rotr((D[7] & 0x3F) | (D[6] & 0xFE000000) | (D[5] & 0x1F80000), 19);
    F[1] += Rotr((D[7] & 0xFC0) | (D[6] & 0x3F) | (D[5] & 0xFE000000), 25);
    F[2] += (D[7] & 0x7F000) | (D[6] & 0xFC0) | (D[5] & 0x3F);
    F[3] += ((D[7] & 0x1F80000) | (D[6] & 0x7F000) | (D[5] & 0xFC0)) >> 6;
    F[4] += ((D[7] & 0xFE000000) | (D[6] & 0x1F80000) | (D[5] & 0x7F000)) >> 12;
    EXPECT_EQ(HexDigestOf<THash_Haval160>(Input), Hex(F, 5));

    D = Unfolded(HavalRecorder<THash_Haval128>());
    std::memcpy(F, D.data(), 32);
    // For 128 bits, words 4 to 7 each give one whole byte to every result word. The rotation
    // always ends with the byte of D[4] lowest, then D[5], D[6] and D[7] on top. In F[0], for
    // example, byte 1 of D[4] moves to byte 0 and byte 0 of D[7] to byte 3. F[3] has its bytes in
    // this order from the start.
    F[0] += Rotr((D[7] & 0xFF) | (D[6] & 0xFF000000) | (D[5] & 0xFF0000) | (D[4] & 0xFF00), 8);
    F[1] += Rotr((D[7] & 0xFF00) | (D[6] & 0xFF) | (D[5] & 0xFF000000) | (D[4] & 0xFF0000), 16);
    F[2] += Rotr((D[7] & 0xFF0000) | (D[6] & 0xFF00) | (D[5] & 0xFF) | (D[4] & 0xFF000000), 24);
    F[3] += (D[7] & 0xFF000000) | (D[6] & 0xFF0000) | (D[5] & 0xFF00) | (D[4] & 0xFF);
    EXPECT_EQ(HexDigestOf<THash_Haval128>(Input), Hex(F, 4));

    D = Unfolded(HavalRecorder<THash_Haval256>()); // nothing to fold
    EXPECT_EQ(HexDigestOf<THash_Haval256>(Input), Hex(D.data(), 8));
}

TEST(SlowHaval, MoreThanFourGiBGivesThePublishedDigests) {
    // 4 GiB + 100 bytes: the byte count passes 2^32, so a count that wrapped
    // would put a wrong length into the trailer. Reference digests computed
    // with PHP 8.2's hash extension over the same bytes.
    constexpr size_t Piece = 1 << 20;
    // The bit count is 0x800000320, while a byte count wrapped to 32 bits would be 100 and give
    // 800 = 0x320.
    constexpr uint64_t Total = (uint64_t{1} << 32) + 100;
    std::vector<uint8_t> Pattern(Piece);
    // I * 131 alone repeats every 256 bytes in the low byte. Adding I >> 9 shifts the values from
    // one 512-byte stretch to the next, so the blocks within a piece are not all alike.
    for (size_t I = 0; I < Piece; ++I)
        Pattern[I] = static_cast<uint8_t>(I * 131 + (I >> 9));

    struct Case {
        std::unique_ptr<THash> Hash;
        std::string_view Digest;
    };
    Case Cases[] = {
        {std::make_unique<THash_Haval128>(), "b2b2a2ec7a1dc152c2e5c3385057c383"},
        {std::make_unique<THash_Haval160>(), "4e833cfa7f3fd597259c3c80aa9171061d640264"},
        {std::make_unique<THash_Haval192>(), "f4fdce2ab0bd5d9f6f71c299889e8a4ab6f56677a6d1360b"},
        {std::make_unique<THash_Haval224>(),
         "874fb62796b102c76cf6831150d5994914081279e9287441db7eac67"},
        {std::make_unique<THash_Haval256>(),
         "b538f8f62bfd1c1136450e3a1ec6e1924ed680405a9c5fbabe3cf36e94085ffb"},
    };
    for (Case& C : Cases)
        C.Hash->HashInit();
    // The loop has no step of its own; Fed grows by N at the end of the body. It makes 4096 full
    // pieces and a last one of 100 bytes, all from the start of the same 1 MiB buffer, so the
    // input never has to exist in memory as a whole.
    for (uint64_t Fed = 0; Fed < Total;) {
        const size_t N = static_cast<size_t>(std::min<uint64_t>(Piece, Total - Fed));
        // All five objects are fed in the same pass over the input, each keeping its own state and
        // count.
        for (Case& C : Cases)
            C.Hash->HashUpdate(Pattern.data(), static_cast<int64_t>(N));
        Fed += N;
    }
    for (Case& C : Cases) {
        C.Hash->HashFinal();
        // HexDigest only reads the finished digest, so it has to come after HashFinal. The class
        // name tells in a failure which of the five lengths went wrong.
        EXPECT_EQ(HexDigest(*C.Hash), C.Digest) << C.Hash->ClassType().ClassName;
    }
}

} // namespace
} // namespace quorvath::test
