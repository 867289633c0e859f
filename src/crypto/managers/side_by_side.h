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
#include "crypto/files/file_coding.h"

namespace quorvath {

// The windows of a group of small files encoded side by side when the group
// is flushed (see TFileCoding::EncodeLater), under a copy of the key a
// cipher held when this was made: the cipher may be keyed anew meanwhile.
class TCipherLaterEncoder final : public TLaterEncoder {
  public:
    // Cipher: ready, with no chained object, its pieces whole blocks.
    explicit TCipherLaterEncoder(const TCipher& Cipher) : Copy(Cipher.KeyedCopy()) {}
    // Whether it encodes under the key Cipher holds.
    bool Encodes(const TCipher& Cipher) const { return Copy->SameKey(Cipher); }
    void Encode(std::vector<TWindow>& Windows) override;

  private:
    std::unique_ptr<TCipher> Copy;
};

class TSideBySide {
  public:
    // At most Coders threads code at once (the processors the run may use),
    // each at most Lanes windows (the threads that hand in windows, per
    // coder). A whole window waits for Lanes windows to code it with while
    // members are away reading and writing theirs (see TMember), for a
    // moment at most: one coded alone keeps a coder from the others, far
    // longer than they take to come back.
    TSideBySide(unsigned Coders, unsigned Lanes);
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

    // A thread that hands in windows, as a member for as long as it may (a
    // worker, for its life): while a member is away, a window waits for it.
    class TMember {
      public:
        explicit TMember(TSideBySide* Shared); // none: nothing
        ~TMember();
        TMember(const TMember&) = delete;
        TMember& operator=(const TMember&) = delete;

      private:
        TSideBySide* Shared;
    };

  private:
    struct TWaiting;

    const unsigned Coders;
    const size_t Lanes;
    std::mutex Lock;
    std::condition_variable Changed; // a window came or was coded, a coder ended
    std::vector<TWaiting*> Queue;    // waiting, in the order they came
    unsigned Coding = 0;
    size_t Members = 0;
    size_t InBatches = 0; // windows being coded
};

} // namespace quorvath
