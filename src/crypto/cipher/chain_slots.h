// Several independent chains coded side by side by a coder with a fixed
// number of slots: each slot holds one chain until its blocks are done, then
// takes the next waiting one, so that the slots stay full while chains of
// different lengths come and go.
#pragma once

#include <algorithm>
#include <cstddef>

#include "crypto/cipher/cipher.h"

namespace quorvath::chain_slots {

// A Coder has a constant Slots and:
//   Take(Slot, const TChain&)  the chain's next block and Feedback into Slot;
//   Idle(Slot)                 Slot codes nothing (its steps are wasted);
//   Give(Slot, TChain&)        Slot's chaining register back to the chain;
//   Run(Steps)                 every slot codes Steps blocks.
// Codes the chains while at least Fewest of them are held or more are
// waiting, then gives the rest back part way (see TCipher::TChain): a coder
// with fewer slots finishes them faster. Returns how many chains were left.
template <class Coder>
size_t CodeChains(Coder& Slots, TCipher::TChain* Chains, size_t Count, size_t Fewest,
                  size_t BlockBytes) {
    constexpr size_t N = Coder::Slots;
    TCipher::TChain* Held[N] = {};
    size_t Left[N] = {};
    size_t Next = 0, Busy = 0;
    const auto Fill = [&](size_t Slot) {
        while (Next < Count && Chains[Next].Blocks == 0)
            ++Next;
        Held[Slot] = Next < Count ? &Chains[Next++] : nullptr;
        if (Held[Slot]) {
            Left[Slot] = Held[Slot]->Blocks;
            Slots.Take(Slot, *Held[Slot]);
            ++Busy;
        } else {
            Slots.Idle(Slot);
        }
    };
    // A chain goes back with its pointers moved past the blocks coded.
    const auto Return = [&](size_t Slot) {
        TCipher::TChain& Chain = *Held[Slot];
        const size_t Done = Chain.Blocks - Left[Slot];
        Slots.Give(Slot, Chain);
        Chain.Source += Done * BlockBytes;
        Chain.Dest += Done * BlockBytes;
        Chain.Blocks = Left[Slot];
        Held[Slot] = nullptr;
        --Busy;
    };
    // Enough chains held, or more waiting for the slots that come free.
    const auto Going = [&] { return Busy >= Fewest || (Busy > 0 && Next < Count); };
    for (size_t Slot = 0; Slot < N; ++Slot)
        Fill(Slot);
    while (Going()) {
        size_t Steps = SIZE_MAX;
        for (size_t Slot = 0; Slot < N; ++Slot)
            if (Held[Slot]) Steps = std::min(Steps, Left[Slot]);
        Slots.Run(Steps);
        for (size_t Slot = 0; Slot < N; ++Slot)
            if (Held[Slot] && (Left[Slot] -= Steps) == 0) {
                Return(Slot);
                Fill(Slot);
            }
    }
    const size_t Unfinished = Busy;
    for (size_t Slot = 0; Slot < N; ++Slot)
        if (Held[Slot]) Return(Slot);
    return Unfinished;
}

} // namespace quorvath::chain_slots
