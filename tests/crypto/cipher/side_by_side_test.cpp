// TCipher::EncipherSideBySide: several messages coded together end byte for
// byte as each coded alone, for every cipher and mode, every number of lanes
// (Blowfish fills sixteen-lane, six-lane and serial coders in turn as chains
// end) and mixes of lengths around the block, the piece and the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "crypto/cipher/blowfish.h"
#include "crypto/cipher/cipher.h"
#include "crypto/cipher/scop.h"
#include "crypto/protection/protection.h"

namespace quorvath::test {
namespace {

struct Message {
    std::vector<uint8_t> Plain, Expected, Coded;
    std::vector<uint8_t> Feedback, ExpectedFeedback;
};

std::vector<uint8_t> RandomBytes(std::mt19937_64& Random, size_t Size) {
    std::vector<uint8_t> Bytes(Size);
    for (uint8_t& Byte : Bytes)
        Byte = static_cast<uint8_t>(Random());
    return Bytes;
}

// Codes every message alone through EncipherBytes from its own chaining
// register, then all side by side (in place or apart), and compares.
void ExpectSameAsAlone(TCipher& Cipher, const std::vector<size_t>& Sizes, bool InPlace,
                       std::mt19937_64& Random) {
    const size_t BS = static_cast<size_t>(Cipher.BlockSize());
    const std::vector<uint8_t> Own(Cipher.Feedback(), Cipher.Feedback() + BS);
    std::vector<Message> Messages(Sizes.size());
    for (size_t I = 0; I < Sizes.size(); ++I) {
        Message& M = Messages[I];
        M.Plain = RandomBytes(Random, Sizes[I]);
        M.Feedback = RandomBytes(Random, BS);
        // Apart, Dest starts unlike Source: the MAC modes leave it as it is.
        M.Expected = InPlace ? M.Plain : std::vector<uint8_t>(M.Plain.size(), 0xEE);
        std::memcpy(Cipher.Feedback(), M.Feedback.data(), BS);
        Cipher.EncipherBytes(InPlace ? M.Expected.data() : M.Plain.data(), M.Expected.data(),
                             static_cast<int64_t>(M.Expected.size()));
        M.ExpectedFeedback.assign(Cipher.Feedback(), Cipher.Feedback() + BS);
    }
    std::memcpy(Cipher.Feedback(), Own.data(), BS);

    std::vector<TCodingLane> Lanes;
    for (Message& M : Messages) {
        M.Coded = InPlace ? M.Plain : std::vector<uint8_t>(M.Plain.size(), 0xEE);
        Lanes.push_back({InPlace ? M.Coded.data() : M.Plain.data(), M.Coded.data(),
                         static_cast<int64_t>(M.Plain.size()), M.Feedback.data()});
    }
    Cipher.EncipherSideBySide(Lanes.data(), Lanes.size());

    for (size_t I = 0; I < Messages.size(); ++I) {
        SCOPED_TRACE(testing::Message()
                     << "lane " << I << " of " << Messages.size() << ", " << Sizes[I] << " bytes");
        EXPECT_EQ(Messages[I].Coded, Messages[I].Expected);
        EXPECT_EQ(Messages[I].Feedback, Messages[I].ExpectedFeedback);
    }
    EXPECT_EQ(std::vector<uint8_t>(Cipher.Feedback(), Cipher.Feedback() + BS), Own)
        << "the cipher's own chaining register moved";
}

const uint8_t Key[] = "side by side, a key of 32 bytes.";

// Blowfish's coders on each path the processor may take: the 512-bit gathers
// (where it has them) and general registers.
class SideBySide : public testing::TestWithParam<TBlowfishPath> {
  protected:
    void SetUp() override { ChooseBlowfishPath(GetParam()); }
    void TearDown() override { ChooseBlowfishPath(TBlowfishPath::Measured); }
};

INSTANTIATE_TEST_SUITE_P(Paths, SideBySide,
                         testing::Values(TBlowfishPath::Gathers, TBlowfishPath::Registers),
                         [](const testing::TestParamInfo<TBlowfishPath>& Info) {
                             return Info.param == TBlowfishPath::Gathers ? "Gathers" : "Registers";
                         });

TEST_P(SideBySide, EveryLaneCountAndLengthMixEqualsCodingAlone) {
    // Around the block, a piece and a window, so that lanes end at different
    // steps and the coders hand chains on part way.
    const size_t Lengths[] = {0,  1,  7,    8,    9,    15,   16,    17,    63,
                              64, 65, 4095, 4096, 4097, 8191, 12288, 100000};
    std::mt19937_64 Random(23);
    for (TCipherMode Mode : {cmCTS, cmCBC}) {
        TCipher_Blowfish Cipher;
        Cipher.Init(Key, 32, nullptr);
        Cipher.Mode = Mode;
        for (size_t Count = 0; Count <= 70; ++Count) {
            std::vector<size_t> Sizes;
            for (size_t I = 0; I < Count; ++I)
                Sizes.push_back(Lengths[Random() % std::size(Lengths)]);
            SCOPED_TRACE(testing::Message() << CipherModeName(Mode) << ", " << Count << " lanes");
            ExpectSameAsAlone(Cipher, Sizes, Count % 2 == 0, Random);
        }
    }
}

TEST_P(SideBySide, LanesOfOneLengthAndOneLongLane) {
    TCipher_Blowfish Cipher;
    Cipher.Init(Key, 32, nullptr);
    std::mt19937_64 Random(5);
    struct Case {
        const char* What;
        std::vector<size_t> Sizes;
    };
    const Case Cases[] = {
        {"sixteen equal lanes, a window and a bit",
         std::vector<size_t>(16, static_cast<size_t>(InPlaceWindowSize) + 9)},
        {"seventeen equal lanes: one waits for a slot", std::vector<size_t>(17, 4096)},
        {"one long lane among short ones",
         {static_cast<size_t>(InPlaceWindowSize) + 3, 8, 8, 8, 8, 8, 8, 8, 8, 16, 16, 16, 16, 24,
          24, 24, 24}},
        {"two lanes", {4096 * 3, 4096 * 3 + 1}},
        {"one lane", {4096 + 5}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.What);
        ExpectSameAsAlone(Cipher, C.Sizes, true, Random);
    }
}

// Every other cipher and mode takes the lanes one after the other, with the
// same result; but for the keystream generator, whose keystream runs on from
// lane to lane.
TEST(SideBySideCiphers, EveryCipherAndModeEqualsCodingAlone) {
    const size_t Lengths[] = {0, 1, 7, 8, 9, 16, 33, 4096, 5000};
    std::mt19937_64 Random(77);
    const TClassRegistry<TCipherClass>& Registry = CipherRegistry();
    for (int Row = 0; Row < Registry.Count(); ++Row) {
        const TCipherClass& Class = *Registry.ClassAt(Row);
        if (!Class.Create || &Class == &TCipher_SCOP::Class()) continue;
        for (TCipherMode Mode = 0; Mode < 8; ++Mode) {
            std::unique_ptr<TCipher> Cipher = NewCipher(Class, "pass phrase of the lanes");
            Cipher->Mode = Mode;
            std::vector<size_t> Sizes;
            for (size_t I = 0; I < 9; ++I)
                Sizes.push_back(Lengths[Random() % std::size(Lengths)]);
            SCOPED_TRACE(testing::Message() << Class.ClassName << ", " << CipherModeName(Mode));
            ExpectSameAsAlone(*Cipher, Sizes, Mode % 2 == 0, Random);
        }
    }
}

} // namespace
} // namespace quorvath::test
