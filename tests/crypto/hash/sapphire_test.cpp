// The Sapphire II hashes: the digests of abc for all seven lengths, and a
// plain model of the state machine and its closing sequence for everything
// else.
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "crypto/hash/sapphire.h"
#include "hash_test_util.h"

namespace quorvath::test {
namespace {

// The construction written out plainly, one byte per step.
class SapphireModel {
  public:
    // Cards starts as the descending permutation, so Cards[0] is 255 and Cards[255] is 0; the
    // registers and the digest take their start values from the member initialisers.
    explicit SapphireModel(int Size) : Size(Size) {
        for (int I = 0; I < 256; ++I)
            Cards[I] = 255 - I;
    }
    // B must lie in 0 to 255, because it ends up in LastPlain, which indexes Cards on the next
    // call. The closing sequence comes through here too, so Count covers its bytes as well as the
    // message.
    void Feed(int B) {
        ++Count;
        // Ratchet reads the card at the old Rotor, before Rotor moves on. On the first call it
        // becomes (3 + 254) % 256 = 1, and Rotor then becomes 2.
        Ratchet = (Ratchet + Cards[Rotor]) % 256;
        Rotor = (Rotor + 1) % 256;
        // A four-way rotation of cards: each assignment fills the slot just copied out and T fills
        // the last one, so Cards stays a permutation of 0 to 255 even when some of the indices
        // coincide.
        const int T = Cards[LastCipher];
        Cards[LastCipher] = Cards[Ratchet];
        Cards[Ratchet] = Cards[LastPlain];
        Cards[LastPlain] = Cards[Rotor];
        Cards[Rotor] = T;
        Avalanche = (Avalanche + Cards[T]) % 256;
        // The right side still needs the previous LastCipher and LastPlain, so LastPlain may be
        // replaced only afterwards. For a first byte 'a' (0x61) the two lookups give 19 and 234,
        // and the result is 0x98.
        LastCipher = B ^ Cards[(Cards[Ratchet] + Cards[Rotor]) % 256] ^
                     Cards[Cards[(Cards[LastPlain] + Cards[LastCipher] + Cards[Avalanche]) % 256]];
        LastPlain = B;
    }
    void Update(std::string_view Data) {
        // The cast keeps bytes from 0x80 up from turning negative where char is signed; they would
        // index outside Cards.
        for (char C : Data)
            Feed(static_cast<uint8_t>(C));
    }
    // Nothing is reset here, so a further Update or Final goes on from the state this one leaves.
    void Final() {
        int V = Size;
        // V is a running XOR, not the plain countdown: for Size 16 the bytes fed begin 239, 17,
        // 236.
        for (int I = 255; I >= 0; --I) {
            V ^= I;
            Feed(V);
        }
        int Trailer[40] = {0x80, 0x02, 0, Size, 1, 3, 5, 7, 11};
        // Taken after the 256 countdown bytes, so abc counts as 259 bytes, or 2072 bits, stored as
        // 0x18, 0x08 and six zeros.
        const uint64_t Bits = uint64_t{Count} * 8;
        for (int I = 0; I < 8; ++I)
            Trailer[9 + I] = static_cast<int>((Bits >> (8 * I)) & 0xFF);
        // One trailer byte goes in for each digest byte out. With Size 16 the top byte of the bit
        // count is never fed; longer digests feed it and then zeros.
        for (int I = 0; I < Size; ++I) {
            Feed(Trailer[I]);
            Digest[I] ^= LastCipher;
        }
    }
    std::string Hex() const {
        std::string Bytes;
        for (int I = 0; I < Size; ++I)
            Bytes.push_back(static_cast<char>(Digest[I]));
        return ToHex(Bytes);
    }

  private:
    // Digest length in bytes, at most 40, the room in Digest and Trailer.
    int Size;
    uint32_t Count = 0;
    int Rotor = 1, Ratchet = 3, Avalanche = 5, LastPlain = 7, LastCipher = 11;
    int Cards[256];
    int Digest[40] = {};
};

struct SapphireCase {
    const THashClass& Class;
    std::string_view Abc;
};

// The digests of abc that this library's construction gives.
const SapphireCase Cases[] = {
    {THash_Sapphire320::Class(),
     "da8b07a2cf5ab6a002d609fa658651a2338e603888797eb4f298a77214d87e3c707a05b38bfd9b2c"},
    {THash_Sapphire288::Class(),
     "222109e0f84c7c34f86c9ee73534fca62502674dbf89d2de5eebceaa68ae96c71135de0d"},
    {THash_Sapphire256::Class(),
     "cf95eb50c4d768ea3c9e8e856d4bc585bb6ca29088304479cecaff43e850fdd0"},
    {THash_Sapphire224::Class(), "ba5ed4d9e3a3adcc82e554399aa1d63def09a767797ec5dc220686a6"},
    {THash_Sapphire192::Class(), "321d4996e4a2fe513da4d12c822ccb8e5546e7483db3fc29"},
    {THash_Sapphire160::Class(), "5ea33ebbf5d6fd2cc36d24a78791f13c930c6c95"},
    {THash_Sapphire128::Class(), "95f1efe49f223b5bc9db58dbb3fbc0ce"},
};

TEST(Sapphire, DigestsOfAbc) {
    for (const SapphireCase& Case : Cases) {
        SCOPED_TRACE(Case.Class.ClassName);
        const std::unique_ptr<THash> Hash = Case.Class.Create(nullptr);
        EXPECT_EQ(HexDigestOf(*Hash, "abc"), Case.Abc);
        SapphireModel Model(Case.Class.DigestSize);
        Model.Update("abc");
        Model.Final();
        // Holding the model to the same constants ties it to known digests before the other tests
        // rely on it.
        EXPECT_EQ(Model.Hex(), Case.Abc);
    }
}

TEST(Sapphire, EveryLengthAndByteValueMatchesTheModel) {
    std::mt19937_64 Random(41);
    const std::string Data = RandomBytes(Random, 600);
    for (const SapphireCase& Case : Cases) {
        SCOPED_TRACE(Case.Class.ClassName);
        const std::unique_ptr<THash> Hash = Case.Class.Create(nullptr);
        // 255, 256 and 257 lie around one full turn of Rotor, which returns to its start after 256
        // steps.
        for (size_t Length : {0u, 1u, 2u, 17u, 255u, 256u, 257u, 600u}) {
            const std::string_view Input(Data.data(), Length);
            SapphireModel Model(Case.Class.DigestSize);
            Model.Update(Input);
            Model.Final();
            EXPECT_EQ(HexDigestOf(*Hash, Input), Model.Hex()) << Length << " bytes";
        }
    }
}

TEST(Sapphire, SevenLengthsGiveUnrelatedDigests) {
    // The digest size enters the closing sequence: the shorter digests are
    // no prefixes of the longer ones, and no two share their first bytes.
    for (std::string_view Input : {std::string_view(""), std::string_view("abc")}) {
        std::set<std::string> Heads;
        for (const SapphireCase& Case : Cases) {
            const std::unique_ptr<THash> Hash = Case.Class.Create(nullptr);
            // Eight hex digits are the first four digest bytes; two lengths sharing them would
            // leave the set smaller than the table.
            Heads.insert(HexDigestOf(*Hash, Input).substr(0, 8));
        }
        EXPECT_EQ(Heads.size(), std::size(Cases)) << "input \"" << Input << "\"";
    }
}

TEST(Sapphire, SecondHashFinalXorsIntoTheDigest) {
    // Digest is cleared only by HashInit: a second closing sequence XORs its
    // output bytes into the first digest.
    THash_Sapphire192 Hash;
    const std::string First = HexDigestOf(Hash, "abc");
    Hash.HashFinal();
    // 24 bytes are the 192 bits of the class under test.
    SapphireModel Model(24);
    Model.Update("abc");
    Model.Final();
    EXPECT_EQ(Model.Hex(), First);
    Model.Final();
    EXPECT_EQ(HexDigest(Hash), Model.Hex());
    EXPECT_NE(HexDigest(Hash), First);
    Hash.HashUpdate("de", 2);
    Hash.HashFinal();
    Model.Update("de");
    Model.Final();
    EXPECT_EQ(HexDigest(Hash), Model.Hex());
    EXPECT_EQ(HexDigestOf(Hash, "abc"), First); // HashInit clears it
}

} // namespace
} // namespace quorvath::test
