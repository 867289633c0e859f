#include "crypto/managers/side_by_side.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "crypto/protection/utilities.h"

namespace quorvath {

// A window handed in: its lane (with a chaining register of its own, apart
// from the cipher's, which the coding cipher saves and restores) and its
// outcome.
struct TSideBySide::TWaiting {
    TCipher* Cipher;
    TCodingLane Lane;
    bool Done = false;
    std::exception_ptr Failure{};
};

TSideBySide::TSideBySide(unsigned Coders) : Coders(std::max(Coders, 1u)) {}

bool TSideBySide::SameKey(TCipher& A, TCipher& B) {
    return &A == &B ||
           (&A.ClassType() == &B.ClassType() && A.Mode == B.Mode &&
            std::memcmp(A.Context(), B.Context(), static_cast<size_t>(A.ContextSize())) == 0);
}

void TSideBySide::Encode(TCipher& Cipher, uint8_t* Bytes, int64_t Size) {
    const size_t BS = static_cast<size_t>(Cipher.BlockSize());
    std::vector<uint8_t> Feedback(Cipher.Feedback(), Cipher.Feedback() + BS);
    TWaiting Mine{&Cipher, {Bytes, Bytes, Size, Feedback.data()}};
    std::unique_lock<std::mutex> Held(Lock);
    Queue.push_back(&Mine);
    while (!Mine.Done) {
        if (Coding == Coders) {
            Finished.wait(Held);
            continue;
        }
        // Every window waiting under this thread's key, its own among them,
        // coded with this thread's cipher, which no other thread uses now.
        std::vector<TWaiting*> Batch;
        const auto Taken = std::stable_partition(
            Queue.begin(), Queue.end(), [&](TWaiting* W) { return !SameKey(*W->Cipher, Cipher); });
        if (Taken == Queue.end()) { // its own is being coded by another thread
            Finished.wait(Held);
            continue;
        }
        Batch.assign(Taken, Queue.end());
        Queue.erase(Taken, Queue.end());
        ++Coding;
        Held.unlock();
        std::exception_ptr Failure{};
        try {
            std::vector<TCodingLane> Lanes;
            Lanes.reserve(Batch.size());
            for (TWaiting* W : Batch)
                Lanes.push_back(W->Lane);
            Cipher.EncipherSideBySide(Lanes.data(), Lanes.size());
        } catch (...) {
            Failure = std::current_exception();
        }
        Held.lock();
        --Coding;
        for (TWaiting* W : Batch) {
            W->Failure = Failure;
            W->Done = true;
        }
        Finished.notify_all();
    }
    Held.unlock();
    if (Mine.Failure) std::rethrow_exception(Mine.Failure);
    std::memcpy(Cipher.Feedback(), Feedback.data(), BS);
    WipeBytes(Feedback.data(), BS);
}

} // namespace quorvath
