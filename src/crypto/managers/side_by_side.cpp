#include "crypto/managers/side_by_side.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <exception>

#include "crypto/protection/utilities.h"

namespace quorvath {

namespace {

using Clock = std::chrono::steady_clock;
// How long at most a whole window waits for company.
constexpr auto Patience = std::chrono::milliseconds(50);

} // namespace

// A window handed in: its lane (with a chaining register of its own, apart
// from the cipher's, which the coding cipher saves and restores) and its
// outcome.
struct TSideBySide::TWaiting {
    TCipher* Cipher;
    TCodingLane Lane;
    bool Done = false;
    std::exception_ptr Failure{};
};

TSideBySide::TSideBySide(unsigned Coders, unsigned Lanes)
    : Coders(std::max(Coders, 1u)), Lanes(std::max(Lanes, 1u)) {}

TSideBySide::TMember::TMember(TSideBySide* Shared) : Shared(Shared) {
    if (!Shared) return;
    const std::lock_guard<std::mutex> Held(Shared->Lock);
    ++Shared->Members;
}

TSideBySide::TMember::~TMember() {
    if (!Shared) return;
    const std::lock_guard<std::mutex> Held(Shared->Lock);
    --Shared->Members;
    Shared->Changed.notify_all(); // no window waits for it any more
}

void TCipherLaterEncoder::Encode(std::vector<TWindow>& Windows) {
    // Each window a coding from the start: its chaining register the vector.
    const size_t BS = static_cast<size_t>(Copy->BlockSize());
    std::vector<uint8_t> Feedback(Windows.size() * BS);
    std::vector<TCodingLane> Lanes;
    Lanes.reserve(Windows.size());
    for (size_t I = 0; I < Windows.size(); ++I) {
        uint8_t* Register = Feedback.data() + I * BS;
        std::memcpy(Register, Copy->Vector(), BS);
        Lanes.push_back({Windows[I].Bytes, Windows[I].Bytes, Windows[I].Size, Register});
    }
    try {
        Copy->EncipherSideBySide(Lanes.data(), Lanes.size());
    } catch (...) {
        WipeBytes(Feedback.data(), Feedback.size());
        throw;
    }
    WipeBytes(Feedback.data(), Feedback.size());
}

void TSideBySide::Encode(TCipher& Cipher, uint8_t* Bytes, int64_t Size) {
    const size_t BS = static_cast<size_t>(Cipher.BlockSize());
    std::vector<uint8_t> Feedback(Cipher.Feedback(), Cipher.Feedback() + BS);
    TWaiting Mine{&Cipher, {Bytes, Bytes, Size, Feedback.data()}};
    const bool Whole = Size >= InPlaceWindowSize;
    const Clock::time_point Deadline = Clock::now() + Patience;
    std::unique_lock<std::mutex> Held(Lock);
    Queue.push_back(&Mine);
    Changed.notify_all(); // a thread waiting for company counts again
    while (!Mine.Done) {
        // The windows waiting under this thread's key, oldest first.
        const auto Company = std::stable_partition(Queue.begin(), Queue.end(), [&](TWaiting* W) {
            return W->Cipher != &Cipher && !W->Cipher->SameKey(Cipher);
        });
        const auto Waiting = static_cast<size_t>(Queue.end() - Company);
        // No coder free, or its own window is being coded by another thread.
        if (Coding == Coders || Waiting == 0) {
            Changed.wait(Held);
            continue;
        }
        // Members away reading or writing come back soon with windows.
        const bool Away = Members > Queue.size() + InBatches;
        if (Whole && Waiting < Lanes && Away && Clock::now() < Deadline) {
            Changed.wait_until(Held, Deadline);
            continue;
        }
        // Coded with this thread's cipher, which no other thread uses now.
        const auto Taken = Company + static_cast<std::ptrdiff_t>(std::min(Waiting, Lanes));
        std::vector<TWaiting*> Batch(Company, Taken);
        Queue.erase(Company, Taken);
        ++Coding;
        InBatches += Batch.size();
        Held.unlock();
        std::exception_ptr Failure;
        try {
            std::vector<TCodingLane> Chains;
            Chains.reserve(Batch.size());
            for (TWaiting* W : Batch)
                Chains.push_back(W->Lane);
            Cipher.EncipherSideBySide(Chains.data(), Chains.size());
        } catch (...) {
            Failure = std::current_exception();
        }
        Held.lock();
        --Coding;
        InBatches -= Batch.size();
        for (TWaiting* W : Batch) {
            W->Failure = Failure;
            W->Done = true;
        }
        Changed.notify_all();
    }
    Held.unlock();
    if (Mine.Failure) std::rethrow_exception(Mine.Failure);
    std::memcpy(Cipher.Feedback(), Feedback.data(), BS);
    WipeBytes(Feedback.data(), BS);
}

} // namespace quorvath
