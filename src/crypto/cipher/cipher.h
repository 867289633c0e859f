// TCipher: the base of every block cipher. It owns the key-length rule, the
// key schedule area (Context), the three block registers of the chaining
// modes, the ready state, the keying from a pass phrase through a key hash,
// and the dispatch of every coding call to the chaining mode.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "crypto/hash/hash.h"
#include "crypto/protection/class_registry.h"
#include "crypto/protection/protection.h"
#include "crypto/protection/secure_memory.h"

namespace quorvath {

class TCipher;

using TCipherMode = uint8_t;
inline constexpr TCipherMode cmCTS = 0;
inline constexpr TCipherMode cmCBC = 1;
inline constexpr TCipherMode cmCFB = 2;
inline constexpr TCipherMode cmOFB = 3;
inline constexpr TCipherMode cmECB = 4;
inline constexpr TCipherMode cmCTSMAC = 5;
inline constexpr TCipherMode cmCBCMAC = 6;
inline constexpr TCipherMode cmCFBMAC = 7;

// "cmCTS" ... "cmCFBMAC"; "" for a value above 7.
const char* CipherModeName(TCipherMode Mode);
// The mode of a name as CipherModeName gives it; false for an unknown name.
bool CipherModeFromName(std::string_view Name, TCipherMode& Mode);

// Flag bits of TCipher.
inline constexpr uint8_t cfHashedKey = 0;
inline constexpr uint8_t cfInitialized = 1;

// What a cipher class tells without an instance.
struct TCipherClass {
    const char* ClassName;
    int32_t BlockSize;
    int32_t MaxKeySize;
    int32_t ContextSize;
    const uint8_t* KnownAnswer; // 32 bytes: the class's self-test answer
    // Makes an instance without a key; null for classes without instances.
    std::unique_ptr<TCipher> (*Create)();
};

void GetCipherInfo(const TCipherClass& Class, int32_t& BlockSize, int32_t& MaxKeySize,
                   int32_t& ContextSize);
int32_t ClassMaxKeySize(const TCipherClass& Class);

// When on, Init refuses a key longer than MaxKeySize instead of cutting it.
extern bool StrictKeySize;

// One message of several encoded side by side (TCipher::EncipherSideBySide): Size
// bytes from Source to Dest (which may be Source), chained through Feedback,
// BlockSize bytes that the coding updates as it updates the cipher's own.
struct TCodingLane {
    const uint8_t* Source;
    uint8_t* Dest;
    int64_t Size;
    uint8_t* Feedback;
};

class TCipher : public TProtection {
  public:
    explicit TCipher(const TCipherClass& Class, TProtection* Protection = nullptr);
    // Wipes the registers and Context and releases the key hash.
    ~TCipher() override;

    static const TCipherClass& Class(); // the abstract base: sizes 0
    const TCipherClass& ClassType() const { return *ItsClass; }

    void BeginCoding(TAction Action) override;
    void EndCoding(TAction Action) override;
    void CodeChunk(uint8_t* Buffer, int64_t Size, TAction Action) override;

    virtual void SetFlag(uint8_t Bit, bool On);
    // The last step of every Init: a given vector is copied; none makes the
    // vector the encryption of the all-0xFF block. Then Feedback = Vector and
    // the cipher is ready.
    virtual void SetVector(const uint8_t* Vector);
    virtual void EncipherBlock(uint8_t* Block);
    virtual void DecipherBlock(uint8_t* Block);
    // Keys the cipher from raw key bytes: CheckKeySize, the class's key
    // schedule, SetVector.
    virtual void Init(const void* Key, int64_t Size, const uint8_t* Vector);
    virtual void ResetChain();
    virtual void WipeState();

    bool HasFlag(uint8_t Bit) const { return (Flags >> (Bit & 31)) & 1; }
    // The first step of every Init: not ready, wiped, Size clamped to
    // 0..MaxKeySize (or refused while StrictKeySize is on).
    void CheckKeySize(int64_t& Size);
    // Keys the cipher with the digest of PassPhrase under the key hash.
    void InitKey(std::string_view PassPhrase, const uint8_t* Vector = nullptr);
    // Code Size bytes by the rules of Mode; Source may be Dest.
    void EncipherBytes(const void* Source, void* Dest, int64_t Size);
    void DecipherBytes(const void* Source, void* Dest, int64_t Size);
    // Encodes Count independent messages, each as EncipherBytes codes it when
    // the cipher's Feedback holds the lane's: every lane ends byte for byte
    // as if coded alone, its Feedback updated; the cipher's own Feedback is
    // left as it was. In cmCTS and cmCBC the chains of the lanes run side by
    // side, which fills the pipeline one chain leaves idle. Lanes must not
    // overlap one another. (A keystream generator, whose running state is
    // not Feedback alone, runs on from lane to lane in their order.)
    void EncipherSideBySide(TCodingLane* Lanes, size_t Count);
    // How many lanes EncipherSideBySide codes at once at its best: 1 for a
    // class that codes them one after the other.
    virtual size_t SideBySideLanes() { return 1; }
    // A ready instance of the same class with the same key, mode and actions
    // (no chained object), its chaining register at the start: for coding
    // later under the key this one holds now. Throws unless this is ready.
    std::unique_ptr<TCipher> KeyedCopy() const;
    // Whether Other holds the same key (class, mode, vector and schedule).
    bool SameKey(const TCipher& Other) const;

    // One chain of EncipherChains: Blocks whole blocks, Feedback its own
    // chaining register. A coder may stop a chain part way: it then leaves
    // Source, Dest and Blocks at the first block not coded, Feedback as the
    // chain stands there.
    struct TChain {
        const uint8_t* Source;
        uint8_t* Dest;
        size_t Blocks;
        uint8_t* Feedback;
    };

    THash* KeyHash();
    const THashClass* KeyHashClass() const { return ItsKeyHashClass; }
    void SetKeyHashClass(const THashClass* Class);

    TCipherMode Mode = cmCTS;

    int32_t BlockSize() const { return ItsClass->BlockSize; }
    int32_t MaxKeySize() const { return ItsClass->MaxKeySize; }
    int32_t ContextSize() const { return ItsClass->ContextSize; }
    uint8_t* Vector() { return VectorRegister; }
    uint8_t* Feedback() { return FeedbackRegister; }
    uint8_t* Scratch() { return ScratchRegister; }
    uint8_t* Context() { return ContextArea; }

  protected:
    // ECB over Count consecutive blocks in place. Classes whose blocks can be
    // processed side by side override these; the modes use them wherever the
    // blocks are independent.
    virtual void EncipherBlocks(uint8_t* Blocks, size_t Count);
    // cmCTS (Cts) or cmCBC encoding of Count whole blocks, chained through
    // Feedback: C = E(P ^ F), then F = C ^ F (cmCTS) or F = C (cmCBC). The
    // base walks the blocks with EncipherBlock; a class may keep the chaining
    // register in machine registers instead.
    virtual void EncipherChained(const uint8_t* Source, uint8_t* Dest, size_t Count, bool Cts);
    // EncipherChained over each of Count chains. The base codes them one
    // after the other; a class may code several side by side.
    virtual void EncipherChains(TChain* Chains, size_t Count, bool Cts);
    virtual void DecipherBlocks(uint8_t* Blocks, size_t Count);
    // Throws the "not initialized" error unless the cipher is ready.
    void CheckReady() const;

  private:
    void ShredFeedback();
    void EncodeBytes(const uint8_t* Source, uint8_t* Dest, int64_t Size);
    void DecodeBytes(const uint8_t* Source, uint8_t* Dest, int64_t Size);

    const TCipherClass* ItsClass;
    const THashClass* ItsKeyHashClass;
    THash* ItsKeyHash = nullptr;
    uint32_t Flags = 0;
    // The three registers, then Context: key material, so in secure memory.
    TSecureBuffer Storage;
    uint8_t* VectorRegister = nullptr;
    uint8_t* FeedbackRegister = nullptr;
    uint8_t* ScratchRegister = nullptr;
    uint8_t* ContextArea = nullptr;
};

// A new instance of Class, keyed from PassPhrase unless it is empty.
std::unique_ptr<TCipher> NewCipher(const TCipherClass& Class, std::string_view PassPhrase = {},
                                   TProtection* Protection = nullptr);

const TCipherClass& FallbackCipherClass(); // TCipher_Blowfish

// The registry of cipher classes, filled with the library's rows on first use.
TClassRegistry<TCipherClass>& CipherRegistry();
bool AddCipherClass(const TCipherClass* Class, std::string_view Name, std::string_view Description);
const TCipherClass* FindCipherClass(std::string_view Name);
std::string RegisteredCipherName(const TCipherClass* Class);

} // namespace quorvath
