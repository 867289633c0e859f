// Windows of several files encoded side by side. The threads that code files
// under one key hand each window they encode to one TSideBySide; a thread
// that finds a coder free codes every window waiting under its key at once
// (TCipher::EncipherSideBySide), so that the chains of several files fill
// the processor's pipeline as one chain cannot, while the others read and
// write their files.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "crypto/cipher/cipher.h"

namespace quorvath {

class TSideBySide {
  public:
    // At most Coders threads code at once (the processors the run may use).
    explicit TSideBySide(unsigned Coders);
    TSideBySide(const TSideBySide&) = delete;
    TSideBySide& operator=(const TSideBySide&) = delete;

    // Encodes Size bytes at Bytes in place as Cipher's CodeChunk calls on
    // its pieces would (Cipher's Feedback moves on as theirs would), together
    // with the windows other threads hand in meanwhile under the same key.
    // Cipher must have no chained protection, and a piece must hold whole
    // blocks (the cipher codes a partial block apart, so that a window is
    // coded as its pieces only where they have none). The calling thread
    // must not use Cipher until this returns.
    void Encode(TCipher& Cipher, uint8_t* Bytes, int64_t Size);

  private:
    struct TWaiting;
    static bool SameKey(TCipher& A, TCipher& B);

    const unsigned Coders;
    std::mutex Lock;
    std::condition_variable Finished;
    std::vector<TWaiting*> Queue; // waiting, in the order they came
    unsigned Coding = 0;
};

} // namespace quorvath
