// Properties every registered cipher class shares: keying, the ready state,
// wiping, and the eight chaining modes checked against a plain model of
// each mode written over the class's own block function.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "crypto/cipher/cipher.h"
#include "crypto/protection/exceptions.h"
#include "crypto/protection/utilities.h"
#include "support/test_support.h"

namespace quorvath {
namespace {

using Bytes = std::string;

std::vector<const TCipherClass*> RegisteredCiphers() {
    std::vector<const TCipherClass*> Classes;
    for (int I = 0; I < CipherRegistry().Count(); ++I)
        Classes.push_back(CipherRegistry().ClassAt(I));
    return Classes;
}

// The modes as plain statements, block by block, for comparison.
class ModeModel {
  public:
    ModeModel(TCipher& Cipher, Bytes Feedback) : C(Cipher), F(std::move(Feedback)) {}

    Bytes Code(const Bytes& In, TCipherMode Mode, bool Decode) {
        const size_t BS = F.size();
        const size_t Full = In.size() / BS * BS;
        Bytes Out = In;
        switch (Mode) {
        case cmCTS:
        case cmCBC:
        case cmCTSMAC:
        case cmCBCMAC: {
            const bool Mac = Mode >= cmCTSMAC;
            const bool Cts = Mode == cmCTS || Mode == cmCTSMAC;
            for (size_t At = 0; At < Full; At += BS) {
                const Bytes Block = In.substr(At, BS);
                if (Decode && !Mac) {
                    const Bytes Plain = Xor(D(Block), F);
                    Out.replace(At, BS, Plain);
                    F = Cts ? Xor(Block, F) : Block;
                } else {
                    const Bytes Cipher = E(Xor(Block, F));
                    if (!Mac) Out.replace(At, BS, Cipher);
                    F = Cts ? Xor(Cipher, F) : Cipher;
                }
            }
            if (Full < In.size()) {
                const size_t N = In.size() - Full;
                Bytes Register = F;
                if (Mac)
                    for (size_t I = 0; I < N; ++I)
                        Register[I] ^= In[Full + I];
                const Bytes S = E(Register);
                if (!Mac)
                    for (size_t I = 0; I < N; ++I)
                        Out[Full + I] = static_cast<char>(In[Full + I] ^ S[I]);
                F = Xor(S, F);
            }
            break;
        }
        case cmCFB:
        case cmOFB:
        case cmCFBMAC:
            for (size_t I = 0; I < In.size(); ++I) {
                const char K = E(F)[0];
                const char Result = static_cast<char>(In[I] ^ K);
                if (Mode != cmCFBMAC) Out[I] = Result;
                const char Next = Mode == cmOFB ? K : (Decode && Mode == cmCFB) ? In[I] : Result;
                F = F.substr(1) + Next;
            }
            break;
        case cmECB:
            for (size_t At = 0; At < Full; At += BS)
                Out.replace(At, BS, Decode ? D(In.substr(At, BS)) : E(In.substr(At, BS)));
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
    Bytes E(Bytes B) {
        C.EncipherBlock(reinterpret_cast<uint8_t*>(B.data()));
        return B;
    }
    Bytes D(Bytes B) {
        C.DecipherBlock(reinterpret_cast<uint8_t*>(B.data()));
        return B;
    }
    static Bytes Xor(Bytes A, const Bytes& B) {
        for (size_t I = 0; I < A.size(); ++I)
            A[I] ^= B[I];
        return A;
    }
    TCipher& C;
    Bytes F;
};

class CipherClassTest : public ::testing::TestWithParam<const TCipherClass*> {
  protected:
    const TCipherClass& Class() const { return *GetParam(); }
    std::unique_ptr<TCipher> Keyed(std::string_view PassPhrase = "pass phrase") const {
        return NewCipher(Class(), PassPhrase);
    }
    static Bytes Register(TCipher& C, uint8_t* R) {
        return Bytes(reinterpret_cast<char*>(R), static_cast<size_t>(C.BlockSize()));
    }
    std::mt19937_64 Random{0x5EED};
};

TEST_P(CipherClassTest, EveryModeCodesAsItsModel) {
    auto Cipher = Keyed();
    const size_t BS = static_cast<size_t>(Cipher->BlockSize());
    for (TCipherMode Mode = 0; Mode < 8; ++Mode) {
        for (size_t Length :
             {size_t(0), size_t(1), BS - 1, BS, BS + 1, 3 * BS + 1, size_t(4096), size_t(5000)}) {
            for (bool Decode : {false, true}) {
                const Bytes In = test::RandomBytes(Random, Length);
                const Bytes Start = test::RandomBytes(Random, BS);
                // A keystream class (SCOP) starts its stream again on a reset,
                // so the model below sees the same keystream.
                Cipher->ResetChain();
                std::memcpy(Cipher->Feedback(), Start.data(), BS);
                Cipher->Mode = Mode;
                Bytes Out = In;
                if (Decode)
                    Cipher->DecipherBytes(Out.data(), Out.data(), static_cast<int64_t>(Length));
                else
                    Cipher->EncipherBytes(Out.data(), Out.data(), static_cast<int64_t>(Length));
                const Bytes Feedback = Register(*Cipher, Cipher->Feedback());
                Cipher->ResetChain();
                ModeModel Model(*Cipher, Start);
                EXPECT_EQ(test::ToHex(Out), test::ToHex(Model.Code(In, Mode, Decode)))
                    << CipherModeName(Mode) << " length " << Length << " decode " << Decode;
                EXPECT_EQ(test::ToHex(Feedback), test::ToHex(Model.Feedback()))
                    << CipherModeName(Mode) << " length " << Length;
            }
        }
    }
}

TEST_P(CipherClassTest, DecodingRestoresEveryLengthInTheCodingModes) {
    auto Cipher = Keyed();
    const int64_t BS = Cipher->BlockSize();
    for (TCipherMode Mode : {cmCTS, cmCBC, cmCFB, cmOFB, cmECB}) {
        Cipher->Mode = Mode;
        for (int64_t Length = 0; Length <= 3 * BS + 1; ++Length) {
            const Bytes Plain = test::RandomBytes(Random, static_cast<size_t>(Length));
            Bytes Coded(Plain.size(), '\0');
            Cipher->ResetChain();
            Cipher->EncipherBytes(Plain.data(), Coded.data(), Length); // to another buffer
            Cipher->ResetChain();
            Cipher->DecipherBytes(Coded.data(), Coded.data(), Length); // in place
            ASSERT_EQ(Coded, Plain) << CipherModeName(Mode) << " length " << Length;
        }
    }
}

TEST_P(CipherClassTest, WholeBlockPiecesCodeAsOneCall) {
    auto Cipher = Keyed();
    const int64_t BS = Cipher->BlockSize();
    const Bytes Plain = test::RandomBytes(Random, 10000);
    for (TCipherMode Mode = 0; Mode < 8; ++Mode) {
        Cipher->Mode = Mode;
        const bool ByteMode = Mode == cmCFB || Mode == cmOFB || Mode == cmCFBMAC;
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
            const Bytes WholeFeedback = Register(*Cipher, Cipher->Feedback());
            Cipher->ResetChain();
            for (int64_t At = 0; At < 10000; At += Piece)
                Code(Pieces, At, std::min(Piece, 10000 - At));
            EXPECT_EQ(Whole, Pieces) << CipherModeName(Mode);
            EXPECT_EQ(WholeFeedback, Register(*Cipher, Cipher->Feedback())) << CipherModeName(Mode);
        }
    }
}

TEST_P(CipherClassTest, AModeAboveSevenCodesNothing) {
    auto Cipher = Keyed();
    Cipher->Mode = 8;
    const Bytes Feedback = Register(*Cipher, Cipher->Feedback());
    Bytes Data = "some data that stays";
    Cipher->EncipherBytes(Data.data(), Data.data(), static_cast<int64_t>(Data.size()));
    Cipher->DecipherBytes(Data.data(), Data.data(), static_cast<int64_t>(Data.size()));
    EXPECT_EQ(Data, "some data that stays");
    EXPECT_EQ(Feedback, Register(*Cipher, Cipher->Feedback()));
}

TEST_P(CipherClassTest, AMacCoversTheBytesOfAPartialLastBlock) {
    auto Cipher = Keyed();
    const int64_t Length = Cipher->BlockSize() * 2 + 3;
    for (TCipherMode Mode : {cmCTSMAC, cmCBCMAC, cmCFBMAC}) {
        Cipher->Mode = Mode;
        auto Mac = [&](Bytes Data) {
            Cipher->ResetChain();
            Cipher->EncipherBytes(Data.data(), Data.data(), Length);
            return Register(*Cipher, Cipher->Feedback());
        };
        Bytes Data(static_cast<size_t>(Length), 'm');
        const Bytes First = Mac(Data);
        Data.back() = 'n';
        EXPECT_NE(First, Mac(Data)) << CipherModeName(Mode);
    }
}

TEST_P(CipherClassTest, WithoutAKeyNothingCodes) {
    auto Cipher = Class().Create();
    Bytes Data = "data";
    const std::string Message =
        std::string(Class().ClassName) + " is not initialized call Init() or InitKey() before.";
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
    EXPECT_EQ(Cipher->ProcessText("", actEncode, -1), "");
}

TEST_P(CipherClassTest, InitKeyDerivesKeyAndVectorFromThePassPhrase) {
    auto Cipher = Class().Create();
    Cipher->InitKey("secret");
    EXPECT_TRUE(Cipher->HasFlag(cfInitialized));
    EXPECT_TRUE(Cipher->HasFlag(cfHashedKey));

    // The key is the digest of the pass phrase, cut to the key size; the
    // vector the encryption of the all-0xFF block.
    auto Hash = FallbackHashClass().Create(nullptr);
    Hash->HashInit();
    Hash->HashUpdate("secret", 6);
    Hash->HashFinal();
    auto Raw = Class().Create();
    Bytes AllFF(static_cast<size_t>(Raw->BlockSize()), '\xFF');
    // Given as the vector, the all-0xFF block is not enciphered by Init, so a
    // keystream class (SCOP) gives it the first keystream block here too.
    Raw->Init(Hash->DigestBytes(), std::min(Hash->DigestSize(), Raw->MaxKeySize()),
              reinterpret_cast<const uint8_t*>(AllFF.data()));
    Raw->EncipherBlock(reinterpret_cast<uint8_t*>(AllFF.data()));
    EXPECT_EQ(Register(*Cipher, Cipher->Vector()), AllFF);
    EXPECT_EQ(Register(*Cipher, Cipher->Feedback()), AllFF);

    // No plain copy of the key stays in the key hash.
    EXPECT_NE(test::ToHex(Cipher->KeyHash()->DigestBytes(), 32),
              test::ToHex(Hash->DigestBytes(), 32));

    // Made with the pass phrase, keyed again, keyed back: the same output.
    Bytes A(100, 'a'), B(100, 'a'), C(100, 'a');
    Cipher->ProcessBuffer(A.data(), 100, actEncode);
    Keyed("secret")->ProcessBuffer(B.data(), 100, actEncode);
    Cipher->InitKey("other");
    Cipher->InitKey("secret");
    Cipher->ProcessBuffer(C.data(), 100, actEncode);
    EXPECT_EQ(A, B);
    EXPECT_EQ(A, C);
}

TEST_P(CipherClassTest, AGivenVectorIsUsedAsItIs) {
    auto Cipher = Class().Create();
    const Bytes Vector = test::RandomBytes(Random, static_cast<size_t>(Cipher->BlockSize()));
    Cipher->InitKey("secret", reinterpret_cast<const uint8_t*>(Vector.data()));
    EXPECT_EQ(Register(*Cipher, Cipher->Vector()), Vector);
    EXPECT_EQ(Register(*Cipher, Cipher->Feedback()), Vector);
}

TEST_P(CipherClassTest, RunsStartFromTheVectorExceptCalculate) {
    auto Cipher = Keyed();
    Bytes First(50, 'x'), Second(50, 'x');
    Cipher->ProcessBuffer(First.data(), 50, actEncode);
    Cipher->ProcessBuffer(Second.data(), 50, actEncode);
    EXPECT_EQ(First, Second);

    Bytes Data(50, 'x');
    Cipher->ProcessBuffer(Data.data(), 50, actCalculate);
    const Bytes AfterOne = Register(*Cipher, Cipher->Feedback());
    EXPECT_NE(AfterOne, Register(*Cipher, Cipher->Vector()));
    Cipher->ProcessBuffer(Data.data(), 50, actCalculate);
    EXPECT_NE(AfterOne, Register(*Cipher, Cipher->Feedback())); // went on from the last run
}

TEST_P(CipherClassTest, ShredGivesUnrepeatableOutput) {
    auto Cipher = Keyed();
    Bytes First(64, 's'), Second(64, 's');
    Cipher->ProcessBuffer(First.data(), 64, actShred);
    Cipher->ProcessBuffer(Second.data(), 64, actShred);
    EXPECT_NE(First, Bytes(64, 's'));
    EXPECT_NE(First, Second);
}

TEST_P(CipherClassTest, KeysBeyondTheMaximumAreCutOrRefused) {
    auto Cipher = Class().Create();
    const int64_t Max = Cipher->MaxKeySize();
    const Bytes Key = test::RandomBytes(Random, static_cast<size_t>(Max + 9));
    Bytes Long(64, 'k'), Cut(64, 'k');
    Cipher->Init(Key.data(), Max + 9, nullptr);
    Cipher->ProcessBuffer(Long.data(), 64, actEncode);
    Cipher->Init(Key.data(), Max, nullptr);
    Cipher->ProcessBuffer(Cut.data(), 64, actEncode);
    EXPECT_EQ(Long, Cut);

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
    EXPECT_FALSE(Cipher->HasFlag(cfInitialized));
}

TEST_P(CipherClassTest, AnEmptyKeyIsRefused) {
    auto Cipher = Keyed();
    for (int64_t Size : {int64_t(0), int64_t(-5)}) {
        try {
            Cipher->Init("", Size, nullptr);
            ADD_FAILURE() << "an empty key was accepted";
        } catch (const ECipherException& E) {
            EXPECT_EQ(E.FailureCode, 2);
        }
        EXPECT_FALSE(Cipher->HasFlag(cfInitialized));
    }
}

TEST_P(CipherClassTest, WipeStateLeavesTheKnownPattern) {
    auto Cipher = Keyed();
    Cipher->WipeState();
    const size_t BS = static_cast<size_t>(Cipher->BlockSize());
    EXPECT_EQ(Register(*Cipher, Cipher->Vector()), Bytes(BS, '\xFF'));
    EXPECT_EQ(Register(*Cipher, Cipher->Feedback()), Bytes(BS, '\xFF'));
    EXPECT_EQ(Register(*Cipher, Cipher->Scratch()), Bytes(BS, '\0'));
    EXPECT_EQ(Bytes(reinterpret_cast<char*>(Cipher->Context()),
                    static_cast<size_t>(Cipher->ContextSize())),
              Bytes(static_cast<size_t>(Cipher->ContextSize()), '\0'));
    EXPECT_FALSE(Cipher->HasFlag(cfInitialized));
    EXPECT_FALSE(Cipher->HasFlag(cfHashedKey));
}

TEST_P(CipherClassTest, KnownAnswerIsTheCtsCodingOfTheSelfTestInput) {
    auto Cipher = Class().Create();
    const std::string Key = Class().ClassName;
    Cipher->Init(Key.data(), static_cast<int64_t>(Key.size()), nullptr);
    uint8_t Coded[SelfTestInputSize];
    Cipher->EncipherBytes(SelfTestInput, Coded, SelfTestInputSize);
    EXPECT_EQ(test::ToHex(Coded, sizeof Coded),
              test::ToHex(Class().KnownAnswer, SelfTestInputSize));
}

TEST_P(CipherClassTest, KeyHashClassChanges) {
    auto Cipher = Keyed();
    THash* Before = Cipher->KeyHash();
    Cipher->SetKeyHashClass(&FallbackHashClass());
    EXPECT_EQ(Cipher->KeyHash(), Before);
    Cipher->SetKeyHashClass(nullptr);
    EXPECT_EQ(Cipher->KeyHashClass(), &FallbackHashClass());
}

INSTANTIATE_TEST_SUITE_P(Registered, CipherClassTest, ::testing::ValuesIn(RegisteredCiphers()),
                         [](const auto& Info) { return ShortClassName(Info.param); });

TEST(CipherModes, CtsAndCbcShareTheFirstBlockOnly) {
    auto Cipher = NewCipher(FallbackCipherClass(), "modes");
    Bytes Cts(16, 'a'), Cbc(16, 'a');
    Cipher->Mode = cmCTS;
    Cipher->ProcessBuffer(Cts.data(), 16, actEncode);
    Cipher->Mode = cmCBC;
    Cipher->ProcessBuffer(Cbc.data(), 16, actEncode);
    EXPECT_EQ(Cts.substr(0, 8), Cbc.substr(0, 8));
    EXPECT_NE(Cts.substr(8), Cbc.substr(8));
}

TEST(CipherModes, ModeNamesRoundTrip) {
    for (TCipherMode Mode = 0; Mode < 8; ++Mode) {
        TCipherMode Found = 99;
        ASSERT_TRUE(CipherModeFromName(CipherModeName(Mode), Found));
        EXPECT_EQ(Found, Mode);
    }
    TCipherMode Unused;
    EXPECT_FALSE(CipherModeFromName("cmcts", Unused));
    EXPECT_STREQ(CipherModeName(8), "");
}

} // namespace
} // namespace quorvath
