// The generic driver of the cipher classes: every class in the cipher
// registry (and the unregistered SAFER base), with what sets the classes
// apart in one table: its sizes, how a short key is read, and its oracle.
// Checked once for all: the sizes and the descriptor, enciphering against
// the oracle over random keys of every length and many blocks, the multi-block
// paths, every chaining mode against a plain model of it, pieces coded as
// one call, keys cut or refused, coding without a key refused with
// FailureCode 3, keying from a pass phrase, the wiping, and the known answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "block_cipher_util.h"
#include "cipher_oracles.h"
#include "crypto/cipher/blowfish.h"
#include "crypto/cipher/gost.h"
#include "crypto/cipher/idea.h"
#include "crypto/cipher/q128.h"
#include "crypto/cipher/safer.h"
#include "crypto/cipher/scop.h"
#include "crypto/cipher/shark.h"
#include "crypto/cipher/square.h"
#include "crypto/cipher/tea.h"
#include "crypto/cipher/threeway.h"
#include "crypto/cipher/twofish.h"
#include "crypto/protection/exceptions.h"
#include "crypto/protection/stream.h"
#include "crypto/protection/utilities.h"

namespace quorvath::test {
namespace {

using Bytes = std::string;
using RandomSource = std::string (*)(std::mt19937_64& Random, size_t Size);

// Random bytes with each 16-bit word made zero now and then: zero is the
// special case of IDEA's multiplication, and purely random data rarely has it.
std::string WithZeroWords(std::mt19937_64& Random, size_t Size) {
    std::string Data = RandomBytes(Random, Size);
    // Both bytes of a word are cleared together, each word with a chance of one in three. The
    // bound leaves the last byte of an odd size as drawn: of 5 bytes the words at 0 and 2 may
    // become zero, byte 4 is not touched.
    for (size_t At = 0; At + 2 <= Size; At += 2)
        if (Random() % 3 == 0) Data[At] = Data[At + 1] = 0;
    return Data;
}

// What a test needs to know about one class and can't ask of the class itself without trusting it.
// The tests compare the live descriptor and the coding results with these values, so a deliberate
// change to a class needs the same change in its row.
struct CipherTraits {
    // The address of the descriptor that this returns is the identity of the class: TraitsOf and
    // the registry check compare addresses, not names.
    const TCipherClass& (*Class)();
    // Makes an object without going through the registry or the Create member of the descriptor,
    // so that the base, which has no factory, can be tested like the others.
    std::unique_ptr<TCipher> (*Make)();
    // All three are in bytes. ContextSize is also the number of zero bytes the tests expect to
    // find in the context once a key is wiped.
    int32_t BlockSize, MaxKeySize, ContextSize;
    // A key of at least this many bytes acts as that key padded with zeros to
    // MaxKeySize, a shorter one does not; 0: no key does.
    int32_t ZeroPaddedFrom;
    // Builds a new reference cipher from a raw key. An oracle may carry a keystream position, so
    // tests make one for each comparison that has to start from the beginning.
    OracleMaker Oracle;
    const char* OracleName;
    // Where this is null, Oracles() returns a single entry and the loops over it run once.
    OracleMaker SecondOracle; // or null
    const char* SecondOracleName;
    // A row that stops before this member gets plain random bytes. IDEA overrides it, so that its
    // multiplication meets zero words in keys as well as in data.
    RandomSource RandomKeysAndBlocks = &RandomBytes;
};

// One instantiation per class gives the table plain function pointers of a common type, with the
// result converted to a pointer to the base.
template <class Cipher> std::unique_ptr<TCipher> Make() {
    return std::make_unique<Cipher>();
}

// In the order of the registry rows; the unregistered base last.
const CipherTraits Traits[] = {
    {&TCipher_3Way::Class, &Make<TCipher_3Way>, 12, 12, 120, 1, &oracles::ThreeWay, "Crypto++",
     nullptr, nullptr},
    // The key bytes are taken cyclically: a short key is not a padded one.
    {&TCipher_Blowfish::Class, &Make<TCipher_Blowfish>, 8, 56, 4168, 0, &oracles::Blowfish,
     "Crypto++", &oracles::BlowfishOpenSsl, "OpenSSL"},
    {&TCipher_Gost::Class, &Make<TCipher_Gost>, 8, 32, 32, 1, &oracles::Gost, "Crypto++", nullptr,
     nullptr},
    {&TCipher_IDEA::Class, &Make<TCipher_IDEA>, 8, 16, 208, 1, &oracles::Idea, "Crypto++", nullptr,
     nullptr, &WithZeroWords},
    {&TCipher_Q128::Class, &Make<TCipher_Q128>, 16, 16, 256, 1, &oracles::Q128, "model", nullptr,
     nullptr},
    {&TCipher_SAFER_K40::Class, &Make<TCipher_SAFER_K40>, 8, 5, 768, 1, &oracles::SaferK40,
     "Crypto++", nullptr, nullptr},
    {&TCipher_SAFER_SK40::Class, &Make<TCipher_SAFER_SK40>, 8, 5, 768, 1, &oracles::SaferSK40,
     "model", nullptr, nullptr},
    {&TCipher_SAFER_K64::Class, &Make<TCipher_SAFER_K64>, 8, 8, 768, 1, &oracles::SaferK64,
     "Crypto++", nullptr, nullptr},
    {&TCipher_SAFER_SK64::Class, &Make<TCipher_SAFER_SK64>, 8, 8, 768, 1, &oracles::SaferSK64,
     "Crypto++", nullptr, nullptr},
    // The 128-bit schedules use a key of up to 8 bytes for both halves.
    {&TCipher_SAFER_K128::Class, &Make<TCipher_SAFER_K128>, 8, 16, 768, 9, &oracles::SaferK128,
     "Crypto++", nullptr, nullptr},
    {&TCipher_SAFER_SK128::Class, &Make<TCipher_SAFER_SK128>, 8, 16, 768, 9, &oracles::SaferSK128,
     "Crypto++", nullptr, nullptr},
    // A short key is extended by sums of its bytes.
    {&TCipher_SCOP::Class, &Make<TCipher_SCOP>, 128, 48, 3104, 0, &oracles::Scop, "model", nullptr,
     nullptr},
    {&TCipher_Shark::Class, &Make<TCipher_Shark>, 8, 16, 112, 1, &oracles::Shark, "Crypto++",
     nullptr, nullptr},
    {&TCipher_Square::Class, &Make<TCipher_Square>, 16, 16, 288, 1, &oracles::Square, "Crypto++",
     nullptr, nullptr},
    {&TCipher_TEA::Class, &Make<TCipher_TEA>, 8, 16, 32, 1, &oracles::Tea, "Crypto++", nullptr,
     nullptr},
    {&TCipher_TEAN::Class, &Make<TCipher_TEAN>, 8, 16, 32, 1, &oracles::Xtea, "Crypto++", nullptr,
     nullptr},
    // Keys of up to 16 and up to 24 bytes have schedules of their own.
    {&TCipher_Twofish::Class, &Make<TCipher_Twofish>, 16, 32, 4256, 25, &oracles::Twofish,
     "Crypto++", nullptr, nullptr},
    // Not registered and without a factory of its own; it picks the
    // strengthened variant by key length.
    {&TCipher_SAFER::Class, &Make<TCipher_SAFER>, 8, 16, 768, 9, &oracles::SaferByKeyLength,
     "Crypto++ and model", nullptr, nullptr},
};

// Returns the first row whose descriptor has this address, or null. A second row for the same
// class would be ignored silently, which is why the registry check below asks for a count of
// exactly one.
const CipherTraits* TraitsOf(const TCipherClass* Class) {
    for (const CipherTraits& Row : Traits)
        if (&Row.Class() == Class) return &Row;
    return nullptr;
}

// Feeds both the check of the table and the parameters of the suite. A class added to the registry
// therefore joins every CipherFamily test by itself, and fails in SetUp until it has a row.
std::vector<const TCipherClass*> RegisteredCiphers() {
    std::vector<const TCipherClass*> Classes;
    for (int I = 0; I < CipherRegistry().Count(); ++I)
        Classes.push_back(CipherRegistry().ClassAt(I));
    return Classes;
}

// Checks both directions: each registered class has exactly one row, and each row other than that
// of the SAFER base names a registered class, so a row left behind after a class is unregistered
// shows up.
TEST(CipherTraits, OneRowForEveryRegisteredClassAndTheBase) {
    for (const TCipherClass* Class : RegisteredCiphers()) {
        const auto Count =
            std::count_if(std::begin(Traits), std::end(Traits),
                          [&](const CipherTraits& Row) { return &Row.Class() == Class; });
        EXPECT_EQ(Count, 1) << Class->ClassName;
    }
    for (const CipherTraits& Row : Traits)
        if (&Row.Class() != &TCipher_SAFER::Class()) {
            EXPECT_GE(CipherRegistry().IndexOf(&Row.Class()), 0) << Row.Class().ClassName;
        }
}

// The modes as plain statements, block by block, for comparison.
class ModeModel {
  public:
    // Keeps a reference to the cipher, which must outlive the model and already be keyed. The
    // length of the feedback given here sets the block size for all that follows, so it must be
    // one whole block.
    ModeModel(TCipher& Cipher, Bytes Feedback) : C(Cipher), F(std::move(Feedback)) {}

    // Codes the input in one go and leaves the register in F as the class should leave it in its
    // feedback. The register carries over to a further call, so a fresh comparison needs a fresh
    // model.
    Bytes Code(const Bytes& In, TCipherMode Mode, bool Decode) {
        const size_t BS = F.size();
        // The length of the whole blocks, rounded down: 20 bytes with 8-byte blocks give 16, and
        // the 4 bytes left go through the partial-block branch.
        const size_t Full = In.size() / BS * BS;
        // Starting from a copy of the input is what makes the MAC modes return their data
        // unchanged: they skip each write to Out and move the register alone.
        Bytes Out = In;
        switch (Mode) {
        case cmCTS:
        case cmCBC:
        case cmCTSMAC:
        case cmCBCMAC: {
            // Relies on the numbering of the modes: within this group both MAC modes must lie at
            // or above cmCTSMAC, and cmCTS and cmCBC below it.
            const bool Mac = Mode >= cmCTSMAC;
            const bool Cts = Mode == cmCTS || Mode == cmCTSMAC;
            for (size_t At = 0; At < Full; At += BS) {
                const Bytes Block = In.substr(At, BS);
                // A MAC run takes the enciphering branch even when decoding, since its data is not
                // changed and both directions must end with the same register.
                if (Decode && !Mac) {
                    const Bytes Plain = Xor(D(Block), F);
                    Out.replace(At, BS, Plain);
                    // Block is the cipher text here, so the register gets the same value that
                    // enciphering stores below. With cmCTS it is the cipher block XORed with the
                    // old register, with cmCBC the cipher block alone. F must still hold the old
                    // value when Plain is computed above.
                    F = Cts ? Xor(Block, F) : Block;
                } else {
                    const Bytes Cipher = E(Xor(Block, F));
                    if (!Mac) Out.replace(At, BS, Cipher);
                    F = Cts ? Xor(Cipher, F) : Cipher;
                }
            }
            // A final partial block is XORed with the enciphered register instead of being
            // enciphered, so the output keeps the length of the input and the same step serves
            // both directions.
            if (Full < In.size()) {
                const size_t N = In.size() - Full;
                // A copy, because the update at the end of this branch needs F as it was before
                // the tail was mixed in.
                Bytes Register = F;
                // The tail bytes of a MAC go into the register before it is enciphered. Without
                // this the final register would not depend on them, as the data itself is not
                // written.
                if (Mac)
                    for (size_t I = 0; I < N; ++I)
                        Register[I] ^= In[Full + I];
                const Bytes S = E(Register);
                if (!Mac)
                    for (size_t I = 0; I < N; ++I)
                        Out[Full + I] = static_cast<char>(In[Full + I] ^ S[I]);
                // Uses the register from before the tail, not Register. All four modes share this
                // step, so cmCBC ends here with an XOR too, although its whole blocks replace the
                // register outright.
                F = Xor(S, F);
            }
            break;
        }
        case cmCFB:
        case cmOFB:
        case cmCFBMAC:
            // The byte modes encipher the whole register for each byte and use the first byte of
            // the result. There is no partial block for them: 20 bytes cost 20 encipherments
            // whatever the block size.
            for (size_t I = 0; I < In.size(); ++I) {
                const char K = E(F)[0];
                const char Result = static_cast<char>(In[I] ^ K);
                if (Mode != cmCFBMAC) Out[I] = Result;
                // What enters the register must be the same in both directions. cmOFB feeds back
                // the key byte; cmCFB feeds back the cipher byte, which is the result when
                // enciphering and the input when deciphering; cmCFBMAC takes the result both ways.
                const char Next = Mode == cmOFB ? K : (Decode && Mode == cmCFB) ? In[I] : Result;
                // Drops the oldest byte at the front and appends the new one, so the register
                // keeps its length. An 8-byte register has been replaced completely after 8 bytes.
                F = F.substr(1) + Next;
            }
            break;
        case cmECB:
            for (size_t At = 0; At < Full; At += BS)
                Out.replace(At, BS, Decode ? D(In.substr(At, BS)) : E(In.substr(At, BS)));
            // The only use of the register in cmECB: a tail is XORed with E(F), and F stays as it
            // was. Whole blocks neither read nor change it.
            if (Full < In.size()) {
                const Bytes S = E(F);
                for (size_t I = Full; I < In.size(); ++I)
                    Out[I] = static_cast<char>(In[I] ^ S[I - Full]);
            }
            break;
        default:
            break;
        }
        return Out;
    }
    const Bytes& Feedback() const { return F; }

  private:
    // Works on its own copy, so callers can pass the register without losing it. With a keystream
    // class each call moves the stream on, which makes the number and order of the E and D calls
    // in Code part of the result.
    Bytes E(Bytes B) {
        C.EncipherBlock(reinterpret_cast<uint8_t*>(B.data()));
        return B;
    }
    Bytes D(Bytes B) {
        C.DecipherBlock(reinterpret_cast<uint8_t*>(B.data()));
        return B;
    }
    // The length of A decides how many bytes are combined, so B must be at least as long. The
    // callers in this class pass whole blocks.
    static Bytes Xor(Bytes A, const Bytes& B) {
        for (size_t I = 0; I < A.size(); ++I)
            A[I] ^= B[I];
        return A;
    }
    // The very object under test in EveryModeCodesAsItsModel: the model checks the chaining and
    // takes the block coding for granted, which the oracle tests cover.
    TCipher& C;
    Bytes F;
};

// Each test runs once for every class, with the descriptor as its parameter. The fixture finds the
// row of that class and makes, keys and feeds ciphers from it, so the tests themselves name no
// class.
class CipherFamily : public ::testing::TestWithParam<const TCipherClass*> {
  protected:
    // A fatal failure here keeps the test body from running, which matters because Row()
    // dereferences the result of the same lookup unchecked.
    void SetUp() override { ASSERT_NE(TraitsOf(GetParam()), nullptr) << "no row of traits"; }
    const TCipherClass& Class() const { return *GetParam(); }
    const CipherTraits& Row() const { return *TraitsOf(GetParam()); }
    std::unique_ptr<TCipher> Make() const { return Row().Make(); }
    // The bytes are the key itself, not a pass phrase to be hashed, so the same bytes can be given
    // to an oracle.
    std::unique_ptr<TCipher> Keyed(const Bytes& Key) const {
        std::unique_ptr<TCipher> Cipher = Make();
        InitWith(*Cipher, Key);
        return Cipher;
    }
    // Made and keyed from a pass phrase, as NewCipher does.
    std::unique_ptr<TCipher> KeyedFrom(std::string_view PassPhrase = "pass phrase") const {
        std::unique_ptr<TCipher> Cipher = Make();
        Cipher->InitKey(PassPhrase);
        return Cipher;
    }
    // Draws from the shared generator, so adding or reordering calls changes the data of
    // everything that follows in the same test.
    Bytes RandomKeyOrData(size_t Size) { return Row().RandomKeysAndBlocks(Random, Size); }
    size_t BlockSize() const { return static_cast<size_t>(Row().BlockSize); }
    size_t MaxKeySize() const { return static_cast<size_t>(Row().MaxKeySize); }
    std::vector<std::pair<std::string, OracleMaker>> Oracles() const {
        std::vector<std::pair<std::string, OracleMaker>> Result{{Row().OracleName, Row().Oracle}};
        if (Row().SecondOracle) Result.emplace_back(Row().SecondOracleName, Row().SecondOracle);
        return Result;
    }
    // A fixed seed makes failures repeatable. GoogleTest builds a new fixture for each test, so
    // every one starts from the same state, whatever ran before it.
    std::mt19937_64 Random{0x5EED};
};

INSTANTIATE_TEST_SUITE_P(Registered, CipherFamily, ::testing::ValuesIn(RegisteredCiphers()),
                         [](const auto& Info) { return ShortClassName(Info.param); });
// The base can't come from the registry, so it gets an instantiation of its own and then passes
// through the same tests.
INSTANTIATE_TEST_SUITE_P(Unregistered, CipherFamily, ::testing::Values(&TCipher_SAFER::Class()),
                         [](const auto& Info) { return ShortClassName(Info.param); });

TEST_P(CipherFamily, SizesAsTheFamilyTableAndTheDescriptor) {
    int32_t Block = 0, Key = 0, Context = 0;
    GetCipherInfo(Class(), Block, Key, Context);
    EXPECT_EQ(Block, Row().BlockSize);
    EXPECT_EQ(Key, Row().MaxKeySize);
    EXPECT_EQ(Context, Row().ContextSize);
    EXPECT_EQ(ClassMaxKeySize(Class()), Row().MaxKeySize);
    std::unique_ptr<TCipher> Cipher = Make();
    EXPECT_EQ(&Cipher->ClassType(), &Class());
    EXPECT_FALSE(Cipher->HasFlag(cfInitialized));
    // The base has no factory to check, so this part is left out for it. For the others Create
    // must give an unkeyed object of the same class as the row's Make.
    if (CipherRegistry().IndexOf(&Class()) >= 0) {
        ASSERT_NE(Class().Create, nullptr);
        std::unique_ptr<TCipher> Made = Class().Create();
        const TCipher& MadeCipher = *Made;
        const TCipher& Expected = *Cipher;
        // On a reference to a polymorphic object typeid gives the dynamic type, so a Create that
        // returned a sibling or a base class would be caught here even if its sizes matched.
        EXPECT_EQ(typeid(MadeCipher), typeid(Expected));
        EXPECT_FALSE(Made->HasFlag(cfInitialized));
    }
}

// Random keys of every length, and many of the longest: the vector, cmECB
// over up to 149 blocks (every interleaved group of the classes and more)
// against the oracle, deciphering back, and deciphering arbitrary blocks.
TEST_P(CipherFamily, RandomKeysAndBlocksAgainstTheOracles) {
    for (const auto& [Name, MakeOracle] : Oracles()) {
        SCOPED_TRACE(Name);
        for (size_t Length = 1; Length <= MaxKeySize(); ++Length) {
            // Keys of the maximal length get 60 trials and each shorter length 4. For a 16-byte
            // maximum that is 15 * 4 + 60 = 120 keys for each oracle.
            for (int Trial = 0; Trial < (Length < MaxKeySize() ? 4 : 60); ++Trial) {
                const Bytes Key = RandomKeyOrData(Length);
                // Between 0 and 149 blocks; an empty input is a valid case and must come back
                // empty.
                const Bytes Plain = RandomKeyOrData(BlockSize() * (Random() % 150));
                std::unique_ptr<TCipher> Ours = Keyed(Key);
                std::unique_ptr<BlockOracle> Oracle = MakeOracle(Key);
                // Init with no vector makes the vector E(FF..FF).
                ASSERT_EQ(ToHex(RegisterOf(*Ours, Ours->Vector())),
                          ToHex(Oracle->Encipher(Bytes(BlockSize(), '\xFF'))))
                    << "key " << ToHex(Key);
                // The oracle has already enciphered one block for the vector check, just as Init
                // did. Both therefore stand at the same place in the stream, which matters for a
                // keystream class; leaving that check out would put them out of step.
                const Bytes Coded = CodeEcb(*Ours, Plain, true);
                ASSERT_EQ(ToHex(Coded), ToHex(Oracle->Encipher(Plain))) << "key " << ToHex(Key);
                // Two empty strings are equal, so the check that coding changes the data needs at
                // least one block.
                if (!Plain.empty()) {
                    EXPECT_NE(Coded, Plain);
                }
                // A keystream class starts again on a reset.
                Ours->ResetChain();
                ASSERT_EQ(ToHex(CodeEcb(*Ours, Coded, false)), ToHex(Plain))
                    << "key " << ToHex(Key);

                // Deciphering is the inverse of the oracle's enciphering: its
                // output, enciphered by the oracle, is the input again.
                const Bytes Blocks = RandomKeyOrData(BlockSize() * (1 + Random() % 4));
                Ours->ResetChain();
                const Bytes Deciphered = CodeEcb(*Ours, Blocks, false);
                Oracle = MakeOracle(Key);
                // Spends the first block on FF..FF as the keying of the class did. A new keystream
                // oracle would otherwise be one block behind the cipher, whose stream resumes
                // after that block on a reset. For a plain block cipher this changes nothing.
                Oracle->Encipher(Bytes(BlockSize(), '\xFF'));
                ASSERT_EQ(ToHex(Oracle->Encipher(Deciphered)), ToHex(Blocks))
                    << "key " << ToHex(Key);
            }
        }
    }
}

TEST_P(CipherFamily, DecipherBlockUndoesEncipherBlock) {
    for (int Trial = 0; Trial < 50; ++Trial) {
        // Lengths from 1 to the maximum; a length of 0 would be refused by Init.
        const Bytes Key = RandomKeyOrData(1 + Random() % MaxKeySize());
        std::unique_ptr<TCipher> Cipher = Keyed(Key);
        Bytes Plain[20], Coded[20];
        // All 20 blocks are enciphered before the first is deciphered, so a keystream class has to
        // find its way back through the whole sequence after one reset, not just undo the latest
        // call.
        for (int Block = 0; Block < 20; ++Block) {
            Plain[Block] = RandomKeyOrData(BlockSize());
            Coded[Block] = CodeBlock(*Cipher, Plain[Block], true);
            EXPECT_NE(Coded[Block], Plain[Block]);
        }
        Cipher->ResetChain(); // a keystream class deciphers in step with enciphering
        for (int Block = 0; Block < 20; ++Block)
            ASSERT_EQ(ToHex(CodeBlock(*Cipher, Coded[Block], false)), ToHex(Plain[Block]))
                << "key " << ToHex(Key) << ", block " << Block;
    }
}

// The classes code groups of 2, 4, 6, 8, 32 or 64 blocks side by side and
// the rest one by one: every count up to 17 and counts around 32, 64 and 128
// cover each group size with remainders.
TEST_P(CipherFamily, ManyBlocksEqualSingleCalls) {
    std::unique_ptr<TCipher> Cipher = Keyed(RandomKeyOrData(MaxKeySize()));
    std::vector<size_t> Counts;
    for (size_t Count = 0; Count <= 17; ++Count)
        Counts.push_back(Count);
    // Chosen to leave different remainders after the large groups: 38 is 32 + 6, 47 is 32 + 15, 79
    // is 64 + 15 and 137 is 128 + 9.
    for (size_t Count : {31, 32, 33, 38, 47, 63, 64, 65, 72, 79, 100, 127, 128, 137})
        Counts.push_back(Count);
    for (size_t Count : Counts) {
        const Bytes Plain = RandomKeyOrData(Count * BlockSize());
        // Each of the four passes below starts with a reset, so that a keystream class codes the
        // same blocks with the same part of its stream.
        Cipher->ResetChain();
        Bytes Single;
        for (size_t I = 0; I < Count; ++I)
            Single += CodeBlock(*Cipher, Plain.substr(I * BlockSize(), BlockSize()), true);
        Cipher->ResetChain();
        const Bytes Many = CodeEcb(*Cipher, Plain, true);
        ASSERT_EQ(ToHex(Many), ToHex(Single)) << Count << " blocks";
        // The text coded in one call is deciphered block by block and then in one call. Together
        // with the comparison above, a grouped path that is wrong in one direction can't hide
        // behind an equally wrong inverse.
        Cipher->ResetChain();
        Bytes Back;
        for (size_t I = 0; I < Count; ++I)
            Back += CodeBlock(*Cipher, Many.substr(I * BlockSize(), BlockSize()), false);
        ASSERT_EQ(ToHex(Back), ToHex(Plain)) << Count << " blocks";
        Cipher->ResetChain();
        ASSERT_EQ(ToHex(CodeEcb(*Cipher, Many, false)), ToHex(Plain)) << Count << " blocks";
    }
}

// cmCTS, the program's mode, against a reference built on the oracle alone:
// F = E(FF..FF), C = E(P ^ F), F = C ^ F, a final partial block XORed with
// E(F).
Bytes ReferenceCts(BlockOracle& E, size_t BlockSize, Bytes Data) {
    // The length of A governs, so a tail shorter than a block is XORed with just the first bytes
    // of the enciphered register.
    auto Xor = [](Bytes A, const Bytes& B) {
        for (size_t I = 0; I < A.size(); ++I)
            A[I] ^= B[I];
        return A;
    };
    // Must be the first call on a new oracle, because it stands for the encipherment that Init
    // makes for the vector. With an oracle that has already been used a keystream class would not
    // match.
    Bytes F = E.Encipher(Bytes(BlockSize, '\xFF'));
    size_t At = 0;
    // Takes whole blocks while they fit: 20 bytes with 8-byte blocks are coded at 0 and 8, and At
    // ends at 16 with 4 bytes left for the tail.
    for (; At + BlockSize <= Data.size(); At += BlockSize) {
        const Bytes C = E.Encipher(Xor(Data.substr(At, BlockSize), F));
        Data.replace(At, BlockSize, C);
        F = Xor(C, F);
    }
    if (At < Data.size()) Data.replace(At, Data.size() - At, Xor(Data.substr(At), E.Encipher(F)));
    return Data;
}

TEST_P(CipherFamily, CtsCodingAgainstTheOracles) {
    const size_t BS = BlockSize();
    for (const auto& [Name, MakeOracle] : Oracles()) {
        // Lengths just below, at and just above one block, four blocks and 4096 bytes, and the
        // empty input, where nothing may be written.
        for (size_t Length :
             {size_t(0), size_t(1), BS - 1, BS, BS + 1, 4 * BS - 1, 4 * BS, 4 * BS + 1,
              size_t(4095), size_t(4096), size_t(4097), size_t(10000)}) {
            // Limits the key to 32 bytes. By the table this shortens it for Blowfish (56) and SCOP
            // (48); the other classes get a key of their full length.
            const Bytes Key = RandomKeyOrData(std::min<size_t>(32, MaxKeySize()));
            const Bytes Plain = RandomKeyOrData(Length);
            std::unique_ptr<TCipher> Cipher = Keyed(Key);
            Bytes Coded = Plain;
            // No reset is needed before the first coding, since keying leaves the feedback equal
            // to the vector. The deciphering below does need one, as this call has moved the
            // register on.
            Cipher->EncipherBytes(Coded.data(), Coded.data(), static_cast<int64_t>(Length));
            ASSERT_EQ(ToHex(Coded), ToHex(ReferenceCts(*MakeOracle(Key), BS, Plain)))
                << Name << ", " << Length << " bytes";
            Cipher->ResetChain();
            Cipher->DecipherBytes(Coded.data(), Coded.data(), static_cast<int64_t>(Length));
            ASSERT_EQ(ToHex(Coded), ToHex(Plain)) << Length << " bytes";
        }
    }
}

// The known answer: cmCTS of SelfTestInput under the class name as key (cut
// to the maximal key size), through the class and recomputed on the oracle.
TEST_P(CipherFamily, KnownAnswerIsTheCtsCodingOfTheSelfTestInput) {
    // The class gets the whole name and cuts it itself, while the oracle below is given the cut
    // key. A class with 5-byte keys thus works with the first five characters of its name.
    const Bytes Key = Class().ClassName;
    std::unique_ptr<TCipher> Cipher = Keyed(Key);
    uint8_t Coded[SelfTestInputSize];
    Cipher->EncipherBytes(SelfTestInput, Coded, SelfTestInputSize);
    // The answer stored in the descriptor. The class and each oracle are compared with it
    // separately, so a failure tells whether the stored value or the coding is off.
    const Bytes Known = ToHex(Class().KnownAnswer, SelfTestInputSize);
    EXPECT_EQ(ToHex(Coded, sizeof Coded), Known);
    for (const auto& [Name, MakeOracle] : Oracles()) {
        const std::unique_ptr<BlockOracle> Oracle = MakeOracle(Key.substr(0, MaxKeySize()));
        EXPECT_EQ(ToHex(ReferenceCts(
                      *Oracle, BlockSize(),
                      Bytes(reinterpret_cast<const char*>(SelfTestInput), SelfTestInputSize))),
                  Known)
            << Name;
    }
}

TEST_P(CipherFamily, ShortKeysActAsZeroPaddedKeysWhereTheTraitsSaySo) {
    const Bytes Data = RandomKeyOrData(4 * BlockSize());
    const Bytes Full = RandomKeyOrData(MaxKeySize());
    // Stops one short of the maximum, where padding would add nothing and the two keys would be
    // the same.
    for (size_t Length = 1; Length < MaxKeySize(); ++Length) {
        const Bytes Short = Full.substr(0, Length);
        const bool Same = CodeEcb(*Keyed(Short), Data, true) ==
                          CodeEcb(*Keyed(ZeroPadded(Short, MaxKeySize())), Data, true);
        // With ZeroPaddedFrom 9 and a maximum of 16, keys of 1 to 8 bytes must code differently
        // from their padded form and keys of 9 to 15 bytes the same. With 0 every length must
        // differ.
        const bool Padded = Row().ZeroPaddedFrom > 0 && Length >= size_t(Row().ZeroPaddedFrom);
        EXPECT_EQ(Same, Padded) << Length << " bytes";
    }
}

TEST_P(CipherFamily, KeysBeyondTheMaximumAreCutOrRefused) {
    const int64_t Max = Row().MaxKeySize;
    const Bytes Key = RandomKeyOrData(static_cast<size_t>(Max + 9));
    const Bytes Data = RandomKeyOrData(4 * BlockSize());
    // The reference is the output under the first MaxKeySize() bytes alone; a longer key must give
    // the same, which shows that the extra bytes have no influence.
    const Bytes Cut = CodeEcb(*Keyed(Key.substr(0, MaxKeySize())), Data, true);
    for (size_t Extra : {1u, 7u, 9u})
        EXPECT_EQ(CodeEcb(*Keyed(Key.substr(0, MaxKeySize() + Extra)), Data, true), Cut)
            << Extra << " bytes more";

    // Through a coding run as well.
    auto Cipher = Make();
    Bytes Long(64, 'k'), Short(64, 'k');
    Cipher->Init(Key.data(), Max + 9, nullptr);
    Cipher->ProcessBuffer(Long.data(), 64, actEncode);
    Cipher->Init(Key.data(), Max, nullptr);
    Cipher->ProcessBuffer(Short.data(), 64, actEncode);
    EXPECT_EQ(Long, Short);

    // A global switch that turns the silent cut into a refusal. It must be set back below, or
    // later tests that pass long keys, such as the known answer under the class name, would fail.
    StrictKeySize = true;
    try {
        Cipher->Init(Key.data(), Max + 1, nullptr);
        ADD_FAILURE() << "an over-long key was accepted";
    } catch (const ECipherException& E) {
        EXPECT_EQ(E.FailureCode, 2);
        EXPECT_EQ(E.what(), "Length from Encryptionkey is invalid.\r\nKeysize for " +
                                std::string(Class().ClassName) + " must be to 0-" +
                                std::to_string(Max) + " bytes");
    }
    StrictKeySize = false;
    // The object had a valid key from the Init before. A refused key must not leave that one in
    // use.
    EXPECT_FALSE(Cipher->HasFlag(cfInitialized));
}

TEST_P(CipherFamily, AnEmptyKeyIsRefusedAndTheOldKeyWiped) {
    // Starts from a keyed object, so that there is a context to wipe when the empty key is
    // refused.
    auto Cipher = KeyedFrom();
    for (int64_t Size : {int64_t(0), int64_t(-5)}) {
        try {
            Cipher->Init("key", Size, nullptr);
            ADD_FAILURE() << "an empty key was accepted";
        } catch (const ECipherException& E) {
            EXPECT_EQ(E.FailureCode, errKeySize);
            EXPECT_EQ(E.what(), "Key for " + std::string(Class().ClassName) +
                                    " is empty: a key needs at least one byte.");
        }
        EXPECT_FALSE(Cipher->HasFlag(cfInitialized));
        // Comparing all ContextSize bytes with zero shows that the old schedule is gone, not
        // merely that the flag was cleared.
        EXPECT_EQ(ContextOf(*Cipher), Bytes(static_cast<size_t>(Row().ContextSize), '\0'));
    }
}

TEST_P(CipherFamily, KeyingAgainGivesTheSameState) {
    const Bytes First = RandomKeyOrData(MaxKeySize()),
                Second = RandomKeyOrData(1 + Random() % MaxKeySize());
    std::unique_ptr<TCipher> Cipher = Keyed(First);
    // Copies of the state, as the next keying overwrites it in place.
    const Bytes Context = ContextOf(*Cipher);
    const Bytes Vector = RegisterOf(*Cipher, Cipher->Vector());
    // A second key, often shorter, lies between the two uses of the first. If a schedule left any
    // byte of it behind, the comparison of the whole context below would fail.
    InitWith(*Cipher, Second);
    EXPECT_NE(ContextOf(*Cipher), Context);
    InitWith(*Cipher, First);
    EXPECT_EQ(ContextOf(*Cipher), Context);
    EXPECT_EQ(RegisterOf(*Cipher, Cipher->Vector()), Vector);
    EXPECT_EQ(RegisterOf(*Cipher, Cipher->Feedback()), Vector);
}

TEST_P(CipherFamily, EveryModeCodesAsItsModel) {
    auto Cipher = KeyedFrom();
    const size_t BS = BlockSize();
    // Modes 0 to 7 are all the named ones, the MAC modes included; for those the model returns the
    // input, so the test also requires that the class leaves the data alone.
    for (TCipherMode Mode = 0; Mode < 8; ++Mode) {
        for (size_t Length :
             {size_t(0), size_t(1), BS - 1, BS, BS + 1, 3 * BS + 1, size_t(4096), size_t(5000)}) {
            for (bool Decode : {false, true}) {
                const Bytes In = RandomBytes(Random, Length);
                const Bytes Start = RandomBytes(Random, BS);
                // A keystream class (SCOP) starts its stream again on a reset,
                // so the model below sees the same keystream.
                Cipher->ResetChain();
                // Must follow the reset, which puts the vector back into the feedback and would
                // overwrite the random start. The model below is given the same bytes.
                std::memcpy(Cipher->Feedback(), Start.data(), BS);
                Cipher->Mode = Mode;
                Bytes Out = In;
                if (Decode)
                    Cipher->DecipherBytes(Out.data(), Out.data(), static_cast<int64_t>(Length));
                else
                    Cipher->EncipherBytes(Out.data(), Out.data(), static_cast<int64_t>(Length));
                // Read before the next reset, which would replace the final register by the
                // vector.
                const Bytes Feedback = RegisterOf(*Cipher, Cipher->Feedback());
                Cipher->ResetChain();
                // Uses the same keyed object through its block calls, so a difference points to
                // the chaining and not to the key schedule or the block cipher.
                ModeModel Model(*Cipher, Start);
                EXPECT_EQ(ToHex(Out), ToHex(Model.Code(In, Mode, Decode)))
                    << CipherModeName(Mode) << " length " << Length << " decode " << Decode;
                EXPECT_EQ(ToHex(Feedback), ToHex(Model.Feedback()))
                    << CipherModeName(Mode) << " length " << Length;
            }
        }
    }
}

TEST_P(CipherFamily, DecodingRestoresEveryLengthInTheCodingModes) {
    auto Cipher = KeyedFrom();
    const int64_t BS = Row().BlockSize;
    // The MAC modes are left out because they don't change the data and so have nothing to
    // restore.
    for (TCipherMode Mode : {cmCTS, cmCBC, cmCFB, cmOFB, cmECB}) {
        Cipher->Mode = Mode;
        // Every length up to just past three blocks: for 8-byte blocks 0 to 25, so each possible
        // tail follows none, one and two whole blocks.
        for (int64_t Length = 0; Length <= 3 * BS + 1; ++Length) {
            const Bytes Plain = RandomBytes(Random, static_cast<size_t>(Length));
            Bytes Coded(Plain.size(), '\0');
            Cipher->ResetChain();
            Cipher->EncipherBytes(Plain.data(), Coded.data(), Length); // to another buffer
            Cipher->ResetChain();
            Cipher->DecipherBytes(Coded.data(), Coded.data(), Length); // in place
            ASSERT_EQ(Coded, Plain) << CipherModeName(Mode) << " length " << Length;
        }
    }
}

// The chaining modes decode in batches of one driver piece, reading the
// cipher blocks from the source when the result goes to another buffer and
// from a saved copy in place: both ways, across several batches.
TEST_P(CipherFamily, ChainedDecodingInPlaceAndToAnotherBuffer) {
    auto Cipher = KeyedFrom();
    const int64_t BS = Row().BlockSize;
    for (TCipherMode Mode : {cmCTS, cmCBC}) {
        Cipher->Mode = Mode;
        // One block, a piece that ends in a tail, an exact piece, and two lengths that cross into
        // further batches and end in a tail. The register must carry over from batch to batch.
        for (int64_t Length : {BS, ProcessPieceSize - 1, ProcessPieceSize,
                               ProcessPieceSize + BS + 3, 3 * ProcessPieceSize + 5}) {
            const Bytes Plain = RandomBytes(Random, static_cast<size_t>(Length));
            Bytes Coded(Plain.size(), '\0');
            Cipher->ResetChain();
            Cipher->EncipherBytes(Plain.data(), Coded.data(), Length);
            Bytes Apart(Plain.size(), '\0');
            Cipher->ResetChain();
            // The decoding to another buffer comes first, since the one in place destroys the
            // cipher text that both need.
            Cipher->DecipherBytes(Coded.data(), Apart.data(), Length);
            ASSERT_EQ(Apart, Plain) << CipherModeName(Mode) << " length " << Length;
            Cipher->ResetChain();
            Cipher->DecipherBytes(Coded.data(), Coded.data(), Length);
            ASSERT_EQ(Coded, Plain) << CipherModeName(Mode) << " length " << Length << " in place";
        }
    }
}

TEST_P(CipherFamily, WholeBlockPiecesCodeAsOneCall) {
    auto Cipher = KeyedFrom();
    const int64_t BS = Row().BlockSize;
    const Bytes Plain = RandomBytes(Random, 10000);
    for (TCipherMode Mode = 0; Mode < 8; ++Mode) {
        Cipher->Mode = Mode;
        // The byte modes keep their whole state in the register after each byte and may be split
        // anywhere. The others treat any partial block as the final one, so a split inside a block
        // would change the result.
        const bool ByteMode = Mode == cmCFB || Mode == cmOFB || Mode == cmCFBMAC;
        // Rounded down to whole blocks: 4096 for blocks of 8, 16 or 128 bytes, 4092 for blocks of
        // 12. The 1001 of the byte modes is odd on purpose, so that pieces end inside a block.
        const int64_t Piece = ByteMode ? 1001 : 4096 / BS * BS;
        for (bool Decode : {false, true}) {
            Bytes Whole = Plain, Pieces = Plain;
            auto Code = [&](Bytes& Data, int64_t At, int64_t Size) {
                if (Decode)
                    Cipher->DecipherBytes(Data.data() + At, Data.data() + At, Size);
                else
                    Cipher->EncipherBytes(Data.data() + At, Data.data() + At, Size);
            };
            Cipher->ResetChain();
            Code(Whole, 0, 10000);
            const Bytes WholeFeedback = RegisterOf(*Cipher, Cipher->Feedback());
            Cipher->ResetChain();
            // The last piece is shorter: with 4096 the pieces are 4096, 4096 and 1808 bytes, with
            // 1001 nine full ones and 991. A partial block can occur in this last piece without
            // harm, as nothing follows it.
            for (int64_t At = 0; At < 10000; At += Piece)
                Code(Pieces, At, std::min(Piece, 10000 - At));
            EXPECT_EQ(Whole, Pieces) << CipherModeName(Mode);
            EXPECT_EQ(WholeFeedback, RegisterOf(*Cipher, Cipher->Feedback()))
                << CipherModeName(Mode);
        }
    }
}

TEST_P(CipherFamily, AModeAboveSevenCodesNothing) {
    auto Cipher = KeyedFrom();
    // Set after keying; the register is then compared before and after both calls, because an
    // unknown mode must leave the chain alone as well as the data.
    Cipher->Mode = 8;
    const Bytes Feedback = RegisterOf(*Cipher, Cipher->Feedback());
    Bytes Data = "some data that stays";
    Cipher->EncipherBytes(Data.data(), Data.data(), static_cast<int64_t>(Data.size()));
    Cipher->DecipherBytes(Data.data(), Data.data(), static_cast<int64_t>(Data.size()));
    EXPECT_EQ(Data, "some data that stays");
    EXPECT_EQ(Feedback, RegisterOf(*Cipher, Cipher->Feedback()));
}

TEST_P(CipherFamily, AMacCoversTheBytesOfAPartialLastBlock) {
    auto Cipher = KeyedFrom();
    // Two whole blocks and 3 bytes, for 8-byte blocks 19 in all, so the last byte lies in the
    // partial block.
    const int64_t Length = Row().BlockSize * 2 + 3;
    for (TCipherMode Mode : {cmCTSMAC, cmCBCMAC, cmCFBMAC}) {
        Cipher->Mode = Mode;
        // Takes its data by value and resets first, so the two runs differ in nothing but the
        // changed byte. The result is the final register, since the MAC modes put nothing into the
        // data.
        auto Mac = [&](Bytes Data) {
            Cipher->ResetChain();
            Cipher->EncipherBytes(Data.data(), Data.data(), Length);
            return RegisterOf(*Cipher, Cipher->Feedback());
        };
        Bytes Data(static_cast<size_t>(Length), 'm');
        const Bytes First = Mac(Data);
        Data.back() = 'n';
        EXPECT_NE(First, Mac(Data)) << CipherModeName(Mode);
    }
}

TEST_P(CipherFamily, WithoutAKeyNothingCodes) {
    auto Cipher = Make();
    Bytes Data = "data";
    const std::string Message =
        std::string(Class().ClassName) + " is not initialized call Init() or InitKey() before.";
    // Each way into the coding must refuse with the same code and text. A call that returns
    // normally is recorded as a failure without ending the test, so the remaining ones are still
    // tried.
    auto ExpectRefusal = [&](auto&& Call) {
        try {
            Call();
            ADD_FAILURE() << "coded without a key";
        } catch (const ECipherException& E) {
            EXPECT_EQ(E.FailureCode, 3);
            EXPECT_EQ(E.what(), Message);
        }
    };
    ExpectRefusal([&] { Cipher->EncipherBytes(Data.data(), Data.data(), 4); });
    ExpectRefusal([&] { Cipher->DecipherBytes(Data.data(), Data.data(), 4); });
    ExpectRefusal([&] { Cipher->ProcessBuffer(Data.data(), 4, actEncode); });
    TMemoryStream Stream(Data);
    ExpectRefusal([&] { Cipher->ProcessStream(&Stream, nullptr, -1, actEncode); });
    EXPECT_EQ(Data, "data");
    // Empty text is the exception: it returns empty without a key and without throwing.
    EXPECT_EQ(Cipher->ProcessText("", actEncode, -1), "");
}

TEST_P(CipherFamily, InitKeyDerivesKeyAndVectorFromThePassPhrase) {
    auto Cipher = Make();
    Cipher->InitKey("secret");
    EXPECT_TRUE(Cipher->HasFlag(cfInitialized));
    EXPECT_TRUE(Cipher->HasFlag(cfHashedKey));

    // The key is the digest of the pass phrase, cut to the key size; the
    // vector the encryption of the all-0xFF block.
    auto Hash = FallbackHashClass().Create(nullptr);
    Hash->HashInit();
    Hash->HashUpdate("secret", 6);
    Hash->HashFinal();
    auto Raw = Make();
    Bytes AllFF(BlockSize(), '\xFF');
    // Given as the vector, the all-0xFF block is not enciphered by Init, so a
    // keystream class (SCOP) gives it the first keystream block here too.
    Raw->Init(Hash->DigestBytes(), std::min(Hash->DigestSize(), Raw->MaxKeySize()),
              reinterpret_cast<const uint8_t*>(AllFF.data()));
    // Codes in place: AllFF now holds the expected vector, no longer the 0xFF bytes.
    Raw->EncipherBlock(reinterpret_cast<uint8_t*>(AllFF.data()));
    EXPECT_EQ(RegisterOf(*Cipher, Cipher->Vector()), AllFF);
    EXPECT_EQ(RegisterOf(*Cipher, Cipher->Feedback()), AllFF);

    // No plain copy of the key stays in the key hash.
    EXPECT_NE(ToHex(Cipher->KeyHash()->DigestBytes(), 32), ToHex(Hash->DigestBytes(), 32));

    // Made with the pass phrase, keyed again, keyed back: the same output.
    Bytes A(100, 'a'), B(100, 'a'), C(100, 'a');
    Cipher->ProcessBuffer(A.data(), 100, actEncode);
    KeyedFrom("secret")->ProcessBuffer(B.data(), 100, actEncode);
    // Another key in between makes sure that the last run depends on keying again and not on state
    // left from the first.
    Cipher->InitKey("other");
    Cipher->InitKey("secret");
    Cipher->ProcessBuffer(C.data(), 100, actEncode);
    EXPECT_EQ(A, B);
    EXPECT_EQ(A, C);
}

TEST_P(CipherFamily, AGivenVectorIsUsedAsItIs) {
    auto Cipher = Make();
    const Bytes Vector = RandomBytes(Random, BlockSize());
    // The vector is random, so a match shows that it was neither enciphered nor replaced by the
    // default, and that keying copied it into the feedback too.
    Cipher->InitKey("secret", reinterpret_cast<const uint8_t*>(Vector.data()));
    EXPECT_EQ(RegisterOf(*Cipher, Cipher->Vector()), Vector);
    EXPECT_EQ(RegisterOf(*Cipher, Cipher->Feedback()), Vector);
}

TEST_P(CipherFamily, RunsStartFromTheVectorExceptCalculate) {
    auto Cipher = KeyedFrom();
    Bytes First(50, 'x'), Second(50, 'x');
    // There is no reset between the two runs, so equal output means that each run itself starts
    // from the vector.
    Cipher->ProcessBuffer(First.data(), 50, actEncode);
    Cipher->ProcessBuffer(Second.data(), 50, actEncode);
    EXPECT_EQ(First, Second);

    Bytes Data(50, 'x');
    // actCalculate carries the register from one run to the next instead. The first run must move
    // it off the vector, the second must move it again.
    Cipher->ProcessBuffer(Data.data(), 50, actCalculate);
    const Bytes AfterOne = RegisterOf(*Cipher, Cipher->Feedback());
    EXPECT_NE(AfterOne, RegisterOf(*Cipher, Cipher->Vector()));
    Cipher->ProcessBuffer(Data.data(), 50, actCalculate);
    EXPECT_NE(AfterOne, RegisterOf(*Cipher, Cipher->Feedback())); // went on from the last run
}

TEST_P(CipherFamily, ShredGivesUnrepeatableOutput) {
    // With the key, input and length equal, actEncode would give the same output twice; actShred
    // must differ between the runs as well as from the input.
    auto Cipher = KeyedFrom();
    Bytes First(64, 's'), Second(64, 's');
    Cipher->ProcessBuffer(First.data(), 64, actShred);
    Cipher->ProcessBuffer(Second.data(), 64, actShred);
    EXPECT_NE(First, Bytes(64, 's'));
    EXPECT_NE(First, Second);
}

TEST_P(CipherFamily, WipeStateLeavesTheKnownPattern) {
    auto Cipher = KeyedFrom();
    // The pattern is not uniform: vector and feedback become 0xFF, scratch and context zero. Both
    // flags must fall too, so the object refuses to code until it is keyed again.
    Cipher->WipeState();
    EXPECT_EQ(RegisterOf(*Cipher, Cipher->Vector()), Bytes(BlockSize(), '\xFF'));
    EXPECT_EQ(RegisterOf(*Cipher, Cipher->Feedback()), Bytes(BlockSize(), '\xFF'));
    EXPECT_EQ(RegisterOf(*Cipher, Cipher->Scratch()), Bytes(BlockSize(), '\0'));
    EXPECT_EQ(ContextOf(*Cipher), Bytes(static_cast<size_t>(Row().ContextSize), '\0'));
    EXPECT_FALSE(Cipher->HasFlag(cfInitialized));
    EXPECT_FALSE(Cipher->HasFlag(cfHashedKey));
}

TEST_P(CipherFamily, KeyHashClassChanges) {
    auto Cipher = KeyedFrom();
    // Setting the class already in use must keep the existing hash object, hence the comparison of
    // addresses. A null class selects the fallback instead of leaving the cipher without a key
    // hash.
    THash* Before = Cipher->KeyHash();
    Cipher->SetKeyHashClass(&FallbackHashClass());
    EXPECT_EQ(Cipher->KeyHash(), Before);
    Cipher->SetKeyHashClass(nullptr);
    EXPECT_EQ(Cipher->KeyHashClass(), &FallbackHashClass());
}

} // namespace
} // namespace quorvath::test
