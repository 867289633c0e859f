#include "crypto/hash/sha.h"

#include <cstring>
#include <utility>

#include "crypto/protection/bit_ops.h"
#include "crypto/protection/cpu_features.h"
#include "crypto/protection/utilities.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUORVATH_SHA_X86 1
#endif

namespace quorvath {

namespace {

// The digests of SelfTestInput.
constexpr uint8_t SHAKnownAnswer[20] = {
    0xDC, 0x1F, 0x7D, 0x7C, 0x96, 0xDD, 0xC7, 0xFC, 0x4D, 0x0A,
    0xF2, 0xCC, 0x12, 0xE7, 0xF7, 0x66, 0x5B, 0xB1, 0x85, 0xAC,
};
constexpr uint8_t SHA1KnownAnswer[20] = {
    0x9A, 0x01, 0x2E, 0x63, 0x96, 0x2A, 0x92, 0xEB, 0xD8, 0x2E,
    0xF0, 0xBC, 0x1C, 0xA4, 0x51, 0x6A, 0x08, 0x69, 0x2E, 0x68,
};

template <class HashT> std::unique_ptr<THash> Create(TProtection* Protection) {
    return std::make_unique<HashT>(Protection);
}

// Portable routine. The schedule keeps the last sixteen words in a ring.
// Step T names the five working words by T instead of moving them: the
// textbook step writes the new word into A and moves every name one word on;
// writing it into E, the word that takes A's name next, is the same thing,
// so the names go round backwards.

template <bool Rotate, int T> QUORVATH_INLINE uint32_t ScheduleWord(uint32_t* W) {
    if constexpr (T < 16) {
        return W[T];
    } else {
        const uint32_t X = W[(T - 3) & 15] ^ W[(T - 8) & 15] ^ W[(T - 14) & 15] ^ W[T & 15];
        W[T & 15] = Rotate ? bit_ops::Rotl(X, 1) : X;
        return W[T & 15];
    }
}

template <bool Rotate, int T> QUORVATH_INLINE void Step(uint32_t* V, uint32_t* W) {
    constexpr int A = (80 - T) % 5, B = (A + 1) % 5, C = (A + 2) % 5, D = (A + 3) % 5,
                  E = (A + 4) % 5;
    uint32_t F, K;
    if constexpr (T < 20) {
        F = V[D] ^ (V[B] & (V[C] ^ V[D]));
        K = 0x5A827999;
    } else if constexpr (T < 40) {
        F = V[B] ^ V[C] ^ V[D];
        K = 0x6ED9EBA1;
    } else if constexpr (T < 60) {
        // Majority: the two terms share no bits, so they may be added.
        F = (V[B] & V[C]) + (V[D] & (V[B] ^ V[C]));
        K = 0x8F1BBCDC;
    } else {
        F = V[B] ^ V[C] ^ V[D];
        K = 0xCA62C1D6;
    }
    V[E] += bit_ops::Rotl(V[A], 5) + F + K + ScheduleWord<Rotate, T>(W);
    V[B] = bit_ops::Rotl(V[B], 30);
}

template <bool Rotate, size_t... T>
QUORVATH_INLINE void Steps(uint32_t* V, uint32_t* W, std::index_sequence<T...>) {
    (Step<Rotate, static_cast<int>(T)>(V, W), ...);
}

template <bool Rotate> void CompressPortable(uint32_t* State, const uint8_t* Blocks, size_t Count) {
    uint32_t H[5];
    std::memcpy(H, State, sizeof(H));
    for (; Count > 0; --Count, Blocks += THash_MD4::BlockSize) {
        uint32_t W[16];
        for (size_t I = 0; I < 16; ++I)
            W[I] = bit_ops::LoadBig<uint32_t>(Blocks + 4 * I);
        uint32_t V[5] = {H[0], H[1], H[2], H[3], H[4]};
        Steps<Rotate>(V, W, std::make_index_sequence<80>());
        // After 80 steps every word is back under its own name.
        for (int I = 0; I < 5; ++I)
            H[I] += V[I];
    }
    std::memcpy(State, H, sizeof(H));
}

#ifdef QUORVATH_SHA_X86

#define QUORVATH_SHA_TARGET __attribute__((target("sha,sse4.1,ssse3")))

// The next four schedule words from the sixteen before them, W0 the oldest
// group. Lanes hold words from high to low. SHA1MSG2 finishes the sums and
// rotates each word by one bit, as SHA-1 wants; SHA makes the same sums
// without the rotation: the lanes of W3 shifted up one take the first three,
// and the newest word then takes the first new one from the top lane.
template <bool Rotate>
QUORVATH_SHA_TARGET QUORVATH_INLINE __m128i NextWords(__m128i W0, __m128i W1, __m128i W2,
                                                      __m128i W3) {
    const __m128i X = _mm_xor_si128(_mm_sha1msg1_epu32(W0, W1), W2);
    if constexpr (Rotate) {
        return _mm_sha1msg2_epu32(X, W3);
    } else {
        const __m128i Y = _mm_xor_si128(X, _mm_slli_si128(W3, 4));
        return _mm_xor_si128(Y, _mm_srli_si128(Y, 12));
    }
}

// Group G of twenty: four steps with the words 4G..4G+3 and the round
// function G / 5. The E input of a group comes from the A of the group before
// (Previous), so the chain runs through ABCD alone. W holds the last sixteen
// words, group N in W[N & 3].
template <bool Rotate, int G>
QUORVATH_SHA_TARGET QUORVATH_INLINE void Group(__m128i& ABCD, __m128i& E, __m128i* W) {
    const __m128i Previous = ABCD;
    ABCD = _mm_sha1rnds4_epu32(ABCD, E, G / 5);
    if constexpr (G < 19) {
        constexpr int Next = G + 1;
        if constexpr (Next >= 4)
            W[Next & 3] = NextWords<Rotate>(W[Next & 3], W[(Next + 1) & 3], W[(Next + 2) & 3],
                                            W[(Next + 3) & 3]);
        E = _mm_sha1nexte_epu32(Previous, W[Next & 3]);
    } else {
        E = Previous; // the block's end turns it into the new E
    }
}

template <bool Rotate, size_t... G>
QUORVATH_SHA_TARGET QUORVATH_INLINE void Groups(__m128i& ABCD, __m128i& E, __m128i* W,
                                                std::index_sequence<G...>) {
    (Group<Rotate, static_cast<int>(G)>(ABCD, E, W), ...);
}

// One block. ABCD holds A in its highest lane, E its word in the highest lane.
template <bool Rotate>
QUORVATH_SHA_TARGET QUORVATH_INLINE void ShaInstructionBlock(__m128i& StartABCD, __m128i& StartE,
                                                             const uint8_t* Block) {
    const __m128i ByteOrder = _mm_set_epi64x(0x0001020304050607LL, 0x08090A0B0C0D0E0FLL);
    __m128i W[4];
    for (size_t I = 0; I < 4; ++I)
        W[I] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Block + 16 * I)),
                                ByteOrder);
    __m128i ABCD = StartABCD;
    __m128i E = _mm_add_epi32(StartE, W[0]);
    Groups<Rotate>(ABCD, E, W, std::make_index_sequence<20>());
    StartE = _mm_sha1nexte_epu32(E, StartE);
    StartABCD = _mm_add_epi32(ABCD, StartABCD);
}

template <bool Rotate>
QUORVATH_SHA_TARGET void CompressShaInstructions(uint32_t* State, const uint8_t* Blocks,
                                                 size_t Count) {
    __m128i ABCD =
        _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(State)), 0x1B);
    __m128i E = _mm_set_epi32(static_cast<int>(State[4]), 0, 0, 0);
    for (; Count > 0; --Count, Blocks += THash_MD4::BlockSize)
        ShaInstructionBlock<Rotate>(ABCD, E, Blocks);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(State), _mm_shuffle_epi32(ABCD, 0x1B));
    State[4] = static_cast<uint32_t>(_mm_extract_epi32(E, 3));
}

#undef QUORVATH_SHA_TARGET

#endif

using TCompress = void (*)(uint32_t* State, const uint8_t* Blocks, size_t Count);

struct TRoutines {
    TCompress Compress[2]; // by the rotation switch
};

constexpr TRoutines PortableRoutines{{&CompressPortable<false>, &CompressPortable<true>}};
#ifdef QUORVATH_SHA_X86
constexpr TRoutines ShaInstructionRoutines{
    {&CompressShaInstructions<false>, &CompressShaInstructions<true>}};
#else
constexpr TRoutines ShaInstructionRoutines = PortableRoutines;
#endif

// Portable until the hash unit starts (so a digest made during another
// unit's start-up is still right), then the best the processor has.
const TRoutines* ActiveRoutines = &PortableRoutines;
[[maybe_unused]] const bool RoutinesChosen = [] {
    if (HasShaInstructions()) ActiveRoutines = &ShaInstructionRoutines;
    return true;
}();

} // namespace

// THash_SHA

const THashClass& THash_SHA::Class() {
    static const THashClass Descriptor{"THash_SHA", 20, SHAKnownAnswer, &Create<THash_SHA>};
    return Descriptor;
}

THash_SHA::THash_SHA(TProtection* Protection) : THash_RipeMD160(Class(), Protection) {}

THash_SHA::THash_SHA(const THashClass& Class, TProtection* Protection)
    : THash_RipeMD160(Class, Protection) {}

void THash_SHA::HashFinal() {
    PadAndCompress(0x80, true);
    // The digest is the chaining words big-endian. A digest continued after
    // this goes on from the turned words.
    SwapBytesArray(State, State, 5);
    NotifyChain(false);
}

void THash_SHA::CompressBlock(const uint8_t* Block) {
    ActiveRoutines->Compress[RotateSchedule ? 1 : 0](State, Block, 1);
}

void THash_SHA::CompressBlocks(const uint8_t* Blocks, size_t Count) {
    ActiveRoutines->Compress[RotateSchedule ? 1 : 0](State, Blocks, Count);
}

THash_SHA::TBlockRoutine THash_SHA::BlockRoutine() {
    return ActiveRoutines == &PortableRoutines ? TBlockRoutine::Portable
                                               : TBlockRoutine::ShaInstructions;
}

bool THash_SHA::SelectBlockRoutine(TBlockRoutine Routine) {
    if (Routine == TBlockRoutine::Portable) {
        ActiveRoutines = &PortableRoutines;
        return true;
    }
    if (!HasShaInstructions()) return false;
    ActiveRoutines = &ShaInstructionRoutines;
    return true;
}

// THash_SHA1

const THashClass& THash_SHA1::Class() {
    static const THashClass Descriptor{"THash_SHA1", 20, SHA1KnownAnswer, &Create<THash_SHA1>};
    return Descriptor;
}

THash_SHA1::THash_SHA1(TProtection* Protection) : THash_SHA(Class(), Protection) {
    RotateSchedule = 1;
}

void THash_SHA1::HashInit() {
    RotateSchedule = 1;
    THash_SHA::HashInit();
}

} // namespace quorvath
