// The eight chaining modes of TCipher. F is the chaining register
// (Feedback), S the working block (Scratch), E/D the block functions.
#include <algorithm>
#include <cstring>
#include <vector>

#include "crypto/cipher/cipher.h"
#include "crypto/protection/protection.h"
#include "crypto/protection/utilities.h"

namespace quorvath {

namespace {

// F moved left by one byte, with B put into its last position.
void Shift(uint8_t* F, size_t BS, uint8_t B) {
    std::memmove(F, F + 1, BS - 1);
    F[BS - 1] = B;
}

// After deciphering a batch of 8-byte blocks: each block XORed with the
// chaining register F, which then takes in the block's cipher text (cmCTS:
// F ^= C; cmCBC: F = C) from Cipher.
void UndoChaining8(uint8_t* Plain, const uint8_t* Cipher, size_t Bytes, uint8_t* F, bool Cts) {
    uint64_t Register, Word, Coded;
    std::memcpy(&Register, F, 8);
    for (size_t Block = 0; Block < Bytes; Block += 8) {
        std::memcpy(&Word, Plain + Block, 8);
        std::memcpy(&Coded, Cipher + Block, 8);
        Word ^= Register;
        std::memcpy(Plain + Block, &Word, 8);
        Register = Cts ? Register ^ Coded : Coded;
    }
    std::memcpy(F, &Register, 8);
}

// Batches of independent blocks go to DecipherBlocks; a batch never exceeds
// one driver piece.
constexpr size_t BatchBytes = ProcessPieceSize;

// The largest block of any class: room for a chaining register on the stack.
constexpr size_t MaxBlockBytes = 128;

constexpr const char* ModeNames[] = {"cmCTS", "cmCBC",    "cmCFB",    "cmOFB",
                                     "cmECB", "cmCTSMAC", "cmCBCMAC", "cmCFBMAC"};

} // namespace

const char* CipherModeName(TCipherMode Mode) {
    return Mode < 8 ? ModeNames[Mode] : "";
}

bool CipherModeFromName(std::string_view Name, TCipherMode& Mode) {
    for (TCipherMode M = 0; M < 8; ++M)
        if (Name == ModeNames[M]) {
            Mode = M;
            return true;
        }
    return false;
}

void TCipher::EncipherChained(const uint8_t* Source, uint8_t* Dest, size_t Count, bool Cts) {
    const size_t BS = static_cast<size_t>(BlockSize());
    uint8_t* F = Feedback();
    for (size_t At = 0; At < Count * BS; At += BS) {
        uint8_t* C = Dest + At;
        XorBytes(Source + At, F, static_cast<int64_t>(BS), C);
        EncipherBlock(C);
        if (Cts)
            XorBytes(F, C, static_cast<int64_t>(BS), F);
        else
            std::memcpy(F, C, BS);
    }
}

void TCipher::EncipherChains(TChain* Chains, size_t Count, bool Cts) {
    const size_t BS = static_cast<size_t>(BlockSize());
    uint8_t Own[MaxBlockBytes];
    std::memcpy(Own, Feedback(), BS);
    for (TChain* Chain = Chains; Chain != Chains + Count; ++Chain) {
        std::memcpy(Feedback(), Chain->Feedback, BS);
        EncipherChained(Chain->Source, Chain->Dest, Chain->Blocks, Cts);
        std::memcpy(Chain->Feedback, Feedback(), BS);
        Chain->Source += Chain->Blocks * BS;
        Chain->Dest += Chain->Blocks * BS;
        Chain->Blocks = 0;
    }
    std::memcpy(Feedback(), Own, BS);
    WipeBytes(Own, BS);
}

void TCipher::EncipherSideBySide(TCodingLane* Lanes, size_t Count) {
    CheckReady();
    const size_t BS = static_cast<size_t>(BlockSize());
    uint8_t Own[MaxBlockBytes];
    std::memcpy(Own, Feedback(), BS);
    // The whole blocks of cmCTS and cmCBC side by side, then each lane's
    // partial block; every other mode one lane after the other.
    const bool Chained = Mode == cmCTS || Mode == cmCBC;
    if (Chained) {
        std::vector<TChain> Chains;
        Chains.reserve(Count);
        for (TCodingLane* Lane = Lanes; Lane != Lanes + Count; ++Lane)
            if (Lane->Size >= static_cast<int64_t>(BS))
                Chains.push_back({Lane->Source, Lane->Dest, static_cast<size_t>(Lane->Size) / BS,
                                  Lane->Feedback});
        EncipherChains(Chains.data(), Chains.size(), Mode == cmCTS);
    }
    for (TCodingLane* Lane = Lanes; Lane != Lanes + Count; ++Lane) {
        const int64_t Done = Chained ? Lane->Size - Lane->Size % static_cast<int64_t>(BS) : 0;
        if (Lane->Size <= Done) continue;
        std::memcpy(Feedback(), Lane->Feedback, BS);
        EncodeBytes(Lane->Source + Done, Lane->Dest + Done, Lane->Size - Done);
        std::memcpy(Lane->Feedback, Feedback(), BS);
    }
    std::memcpy(Feedback(), Own, BS);
    WipeBytes(Own, BS);
}

void TCipher::EncodeBytes(const uint8_t* Source, uint8_t* Dest, int64_t Size) {
    if (Size <= 0) return;
    const size_t BS = static_cast<size_t>(BlockSize());
    const size_t Length = static_cast<size_t>(Size);
    const size_t Full = Length - Length % BS;
    const size_t Tail = Length - Full;
    uint8_t* F = Feedback();
    uint8_t* S = Scratch();

    switch (Mode) {
    case cmCTS:
    case cmCBC:
        EncipherChained(Source, Dest, Full / BS, Mode == cmCTS);
        if (Tail) {
            // The same keystream step in both directions.
            std::memcpy(S, F, BS);
            EncipherBlock(S);
            XorBytes(Source + Full, S, Tail, Dest + Full);
            XorBytes(F, S, BS, F);
        }
        break;
    case cmCFB:
        for (size_t I = 0; I < Length; ++I) {
            std::memcpy(S, F, BS);
            EncipherBlock(S);
            const uint8_t C = Source[I] ^ S[0];
            Dest[I] = C;
            Shift(F, BS, C);
        }
        break;
    case cmOFB:
        for (size_t I = 0; I < Length; ++I) {
            std::memcpy(S, F, BS);
            EncipherBlock(S);
            Dest[I] = Source[I] ^ S[0];
            Shift(F, BS, S[0]);
        }
        break;
    case cmECB:
        if (Dest != Source) std::memcpy(Dest, Source, Length);
        EncipherBlocks(Dest, Full / BS);
        if (Tail) {
            // A partial block is coded with the keystream of F, which this
            // mode leaves as it is: decoding restores it, and the result does
            // not depend on earlier work.
            std::memcpy(S, F, BS);
            EncipherBlock(S);
            XorBytes(Dest + Full, S, Tail, Dest + Full);
        }
        break;
    case cmCTSMAC:
    case cmCBCMAC:
        for (size_t At = 0; At < Full; At += BS) {
            XorBytes(Source + At, F, BS, S);
            EncipherBlock(S);
            if (Mode == cmCTSMAC)
                XorBytes(F, S, BS, F);
            else
                std::memcpy(F, S, BS);
        }
        if (Tail) {
            // The bytes of a partial block enter the MAC too: a MAC that
            // ignored them would not notice a change in the last bytes.
            std::memcpy(S, F, BS);
            XorBytes(S, Source + Full, Tail, S);
            EncipherBlock(S);
            XorBytes(F, S, BS, F);
        }
        break;
    case cmCFBMAC:
        for (size_t I = 0; I < Length; ++I) {
            std::memcpy(S, F, BS);
            EncipherBlock(S);
            Shift(F, BS, Source[I] ^ S[0]);
        }
        break;
    default:
        break; // no such mode: nothing is coded
    }
}

void TCipher::DecodeBytes(const uint8_t* Source, uint8_t* Dest, int64_t Size) {
    if (Size <= 0) return;
    const size_t BS = static_cast<size_t>(BlockSize());
    const size_t Length = static_cast<size_t>(Size);
    const size_t Full = Length - Length % BS;
    const size_t Tail = Length - Full;
    uint8_t* F = Feedback();
    uint8_t* S = Scratch();

    switch (Mode) {
    case cmCTS:
    case cmCBC: {
        // D(C) of the blocks do not depend on each other: decipher a batch
        // at once, then undo the chaining with the saved cipher blocks.
        // (Block sizes are far below a batch: at most 128 bytes.)
        const size_t BatchBlocks = BatchBytes / BS;
        uint8_t Saved[BatchBytes];
        const bool Apart = Dest + Length <= Source || Source + Length <= Dest;
        for (size_t At = 0; At < Full;) {
            const size_t Blocks = std::min(BatchBlocks, (Full - At) / BS);
            const size_t Bytes = Blocks * BS;
            // The cipher blocks stay readable in Source unless Dest overlaps it.
            const uint8_t* Cipher = Source + At;
            if (Apart) {
                std::memcpy(Dest + At, Cipher, Bytes);
            } else {
                std::memcpy(Saved, Cipher, Bytes);
                if (Dest != Source) std::memcpy(Dest + At, Saved, Bytes);
                Cipher = Saved;
            }
            DecipherBlocks(Dest + At, Blocks);
            if (BS == 8) // the register in a machine word: no store and reload per block
                UndoChaining8(Dest + At, Cipher, Bytes, F, Mode == cmCTS);
            else
                for (size_t Block = 0; Block < Bytes; Block += BS) {
                    XorBytes(Dest + At + Block, F, BS, Dest + At + Block);
                    if (Mode == cmCTS)
                        XorBytes(F, Cipher + Block, BS, F);
                    else
                        std::memcpy(F, Cipher + Block, BS);
                }
            At += Bytes;
        }
        if (Tail) {
            std::memcpy(S, F, BS);
            EncipherBlock(S);
            XorBytes(Source + Full, S, Tail, Dest + Full);
            XorBytes(F, S, BS, F);
        }
        break;
    }
    case cmCFB:
        for (size_t I = 0; I < Length; ++I) {
            std::memcpy(S, F, BS);
            EncipherBlock(S);
            const uint8_t C = Source[I];
            Shift(F, BS, C);
            Dest[I] = C ^ S[0];
        }
        break;
    case cmECB:
        if (Dest != Source) std::memcpy(Dest, Source, Length);
        DecipherBlocks(Dest, Full / BS);
        if (Tail) {
            std::memcpy(S, F, BS);
            EncipherBlock(S);
            XorBytes(Dest + Full, S, Tail, Dest + Full);
        }
        break;
    default:
        // OFB and the MAC modes are the same operation in both directions.
        EncodeBytes(Source, Dest, Size);
        break;
    }
}

} // namespace quorvath
