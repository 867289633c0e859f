/*
 * Keys block ciphers and drives coding through them, leaving block functions and key schedules to
 * derived classes and the chaining to EncodeBytes and DecodeBytes. A key passes through
 * CheckKeySize, the class's schedule and SetVector, which marks the cipher ready; coding before
 * that raises an error. InitKey gets there from a pass phrase by way of a hash object. CodeChunk
 * serves the steps between BeginCoding and EndCoding, while direct EncipherBytes and DecipherBytes
 * calls go on from wherever Feedback stands. Vector keeps the start of the chain, so that
 * ResetChain can return to it.
 */
#include "crypto/cipher/cipher.h"

#include <cstring>

#include "crypto/protection/exceptions.h"
#include "crypto/protection/utilities.h"

namespace quorvath {

bool StrictKeySize = false;

namespace {

const TCipherClass kCipherClass{"TCipher", 0, 0, 0, SelfTestInput, nullptr};

// The three registers share one allocation with Context; Context starts on
// a 64-byte boundary of it.
size_t RegisterArea(int32_t BlockSize) {
    // Rounds up to a multiple of 64: 8-byte blocks need 24 bytes and get 64, 32-byte blocks need
    // 96 and get 128.
    return (3 * static_cast<size_t>(BlockSize) + 63) & ~63u;
}

} // namespace

const TCipherClass& TCipher::Class() {
    return kCipherClass;
}

void GetCipherInfo(const TCipherClass& Class, int32_t& BlockSize, int32_t& MaxKeySize,
                   int32_t& ContextSize) {
    BlockSize = Class.BlockSize;
    MaxKeySize = Class.MaxKeySize;
    ContextSize = Class.ContextSize;
}

int32_t ClassMaxKeySize(const TCipherClass& Class) {
    return Class.MaxKeySize;
}

TCipher::TCipher(const TCipherClass& Class, TProtection* Protection)
    : TProtection(Protection), ItsClass(&Class), ItsKeyHashClass(&FallbackHashClass()) {
    const size_t BS = static_cast<size_t>(Class.BlockSize);
    const size_t Registers = RegisterArea(Class.BlockSize);
    Storage = TSecureBuffer(Registers + static_cast<size_t>(Class.ContextSize));
    VectorRegister = Storage.Data();
    FeedbackRegister = VectorRegister + BS;
    ScratchRegister = FeedbackRegister + BS;
    ContextArea = Storage.Data() + Registers;
    // Needs the four pointers above. Within a constructor this runs TCipher's own version, not an
    // override.
    WipeState();
}

TCipher::~TCipher() {
    WipeState();
    ReleaseUse(ItsKeyHash);
}

void TCipher::SetFlag(uint8_t Bit, bool On) {
    // Bit counts modulo 32, as in HasFlag: 33 would address bit 1.
    const uint32_t Mask = 1u << (Bit & 31);
    Flags = On ? Flags | Mask : Flags & ~Mask;
}

void TCipher::WipeState() {
    SetFlag(cfHashedKey, false);
    SetFlag(cfInitialized, false);
    const size_t BS = static_cast<size_t>(BlockSize());
    const size_t All = RegisterArea(BlockSize()) + static_cast<size_t>(ContextSize());
    WipeBytes(Storage.Data(), All, 0xAA);
    WipeBytes(Storage.Data(), All, 0x55);
    // The patterns above only overwrite; these values are the state that stays. SetVector relies
    // on the 0xFF bytes in Vector.
    WipeBytes(VectorRegister, BS, 0xFF);
    WipeBytes(FeedbackRegister, BS, 0xFF);
    WipeBytes(ScratchRegister, BS, 0x00);
    WipeBytes(ContextArea, static_cast<size_t>(ContextSize()), 0x00);
}

// Size is changed for the caller, whose schedule must use the new value: with a maximum of 56, a
// 72-byte key is cut to 56. The old key is already wiped when an error is raised, so a refused key
// leaves the cipher not ready.
void TCipher::CheckKeySize(int64_t& Size) {
    SetFlag(cfInitialized, false);
    WipeState();
    if (Size < 0) Size = 0;
    if (Size > MaxKeySize()) {
        if (StrictKeySize)
            RaiseCipherError(errKeySize, FormatMessage(messages::InvalidKeySize,
                                                       ItsClass->ClassName, 0, MaxKeySize()));
        Size = MaxKeySize();
    }
    // Every key schedule takes its bytes cyclically from the key: without a
    // single byte there is nothing to schedule.
    if (Size == 0)
        RaiseCipherError(errKeySize, FormatMessage(messages::EmptyKey, ItsClass->ClassName));
}

// The key schedule must be complete before this runs, since without a given vector it enciphers a
// block under the new key.
void TCipher::SetVector(const uint8_t* Vector) {
    if (Vector)
        std::memcpy(VectorRegister, Vector, static_cast<size_t>(BlockSize()));
    else
        EncipherBlock(VectorRegister); // still all 0xFF from WipeState
    std::memcpy(FeedbackRegister, VectorRegister, static_cast<size_t>(BlockSize()));
    SetFlag(cfInitialized, true);
}

std::unique_ptr<TCipher> TCipher::KeyedCopy() const {
    CheckReady();
    std::unique_ptr<TCipher> Copy = ItsClass->Create();
    Copy->Mode = Mode;
    Copy->Actions = Actions;
    Copy->Flags = Flags;
    Copy->ItsKeyHashClass = ItsKeyHashClass;
    // Every class keeps its whole key in the registers and Context.
    std::memcpy(Copy->Storage.Data(), Storage.Data(), Storage.Size());
    // The copied Feedback may stand in the middle of a message; the copy starts at Vector instead.
    std::memcpy(Copy->FeedbackRegister, VectorRegister, static_cast<size_t>(BlockSize()));
    return Copy;
}

// Feedback is left out because it moves with coding. Flags count, so a key set by InitKey differs
// from the same bytes given to Init, which leaves cfHashedKey off.
bool TCipher::SameKey(const TCipher& Other) const {
    return ItsClass == Other.ItsClass && Mode == Other.Mode && Flags == Other.Flags &&
           std::memcmp(VectorRegister, Other.VectorRegister, static_cast<size_t>(BlockSize())) ==
               0 &&
           std::memcmp(ContextArea, Other.ContextArea, static_cast<size_t>(ContextSize())) == 0;
}

void TCipher::EncipherBlock(uint8_t*) {}
void TCipher::DecipherBlock(uint8_t*) {}
void TCipher::Init(const void*, int64_t, const uint8_t*) {}

void TCipher::EncipherBlocks(uint8_t* Blocks, size_t Count) {
    for (size_t I = 0; I < Count; ++I)
        EncipherBlock(Blocks + I * static_cast<size_t>(BlockSize()));
}

void TCipher::DecipherBlocks(uint8_t* Blocks, size_t Count) {
    for (size_t I = 0; I < Count; ++I)
        DecipherBlock(Blocks + I * static_cast<size_t>(BlockSize()));
}

// The chain's last value is kept in Scratch before Feedback goes back. A second call finds the
// registers equal and leaves Scratch alone, so the value lasts until coding next uses Scratch.
void TCipher::ResetChain() {
    const size_t BS = static_cast<size_t>(BlockSize());
    if (CompareBytes(VectorRegister, FeedbackRegister, static_cast<int64_t>(BS)) != 0) {
        std::memcpy(ScratchRegister, FeedbackRegister, BS);
        std::memcpy(FeedbackRegister, VectorRegister, BS);
    }
}

THash* TCipher::KeyHash() {
    if (!ItsKeyHash) {
        if (!ItsKeyHashClass || !ItsKeyHashClass->Create) ItsKeyHashClass = &FallbackHashClass();
        // The cipher holds the hash by use count from here on, given up in SetKeyHashClass or the
        // destructor.
        ItsKeyHash = ItsKeyHashClass->Create(nullptr).release();
        AddUse(ItsKeyHash);
    }
    return ItsKeyHash;
}

// Affects only later InitKey calls: the present key stays, and the next KeyHash call makes the new
// object.
void TCipher::SetKeyHashClass(const THashClass* Class) {
    if (Class == ItsKeyHashClass) return;
    ReleaseUse(ItsKeyHash);
    ItsKeyHash = nullptr;
    ItsKeyHashClass = Class ? Class : &FallbackHashClass();
}

void TCipher::InitKey(std::string_view PassPhrase, const uint8_t* Vector) {
    THash* Hash = KeyHash();
    Hash->HashInit();
    Hash->HashUpdate(PassPhrase.data(), static_cast<int64_t>(PassPhrase.size()));
    Hash->HashFinal();
    const int32_t Digest = Hash->DigestSize();
    try {
        // The digest is cut here because CheckKeySize would refuse a longer one while
        // StrictKeySize is on.
        Init(Hash->DigestBytes(), std::min(Digest, MaxKeySize()), Vector);
        // No plain copy of the key material stays in the hash object.
        EncipherBytes(Hash->DigestBytes(), Hash->DigestBytes(), Digest);
    } catch (...) {
        WipeBytes(Hash->DigestBytes(), static_cast<size_t>(Digest));
        throw;
    }
    // Coding the digest moved Feedback on; messages must start from Vector.
    ResetChain();
    // Must follow Init, whose CheckKeySize clears this flag.
    SetFlag(cfHashedKey, true);
}

void TCipher::CheckReady() const {
    if (!HasFlag(cfInitialized))
        RaiseCipherError(errNotInitialized,
                         FormatMessage(messages::NotInitialized, ItsClass->ClassName));
}

void TCipher::ShredFeedback() {
    RandomFill(TimeSeed(), FeedbackRegister, BlockSize());
}

void TCipher::BeginCoding(TAction Action) {
    CheckReady();
    // Shredding starts its chain from random bytes, and actCalculate carries on from the present
    // Feedback; other actions start from Vector.
    if (Action == actShred)
        ShredFeedback();
    else if (Action != actCalculate)
        ResetChain();
    TProtection::BeginCoding(Action);
}

void TCipher::EndCoding(TAction Action) {
    TProtection::EndCoding(Action);
    if (Action == actShred)
        ShredFeedback();
    else if (Action != actCalculate)
        ResetChain();
}

// Encoding runs the base step first and the cipher last, so decoding must take the cipher off
// first. When HasAction denies the action, only the base step runs.
void TCipher::CodeChunk(uint8_t* Buffer, int64_t Size, TAction Action) {
    if (Action == actDecode) {
        if (HasAction(Action)) DecipherBytes(Buffer, Buffer, Size);
        TProtection::CodeChunk(Buffer, Size, Action);
    } else {
        TProtection::CodeChunk(Buffer, Size, Action);
        if (HasAction(Action)) EncipherBytes(Buffer, Buffer, Size);
    }
}

// Feedback carries over between calls: in cmCBC with 8-byte blocks, 16 bytes and then 8 give the
// same result as 24 at once.
void TCipher::EncipherBytes(const void* Source, void* Dest, int64_t Size) {
    CheckReady();
    EncodeBytes(static_cast<const uint8_t*>(Source), static_cast<uint8_t*>(Dest), Size);
}

void TCipher::DecipherBytes(const void* Source, void* Dest, int64_t Size) {
    CheckReady();
    DecodeBytes(static_cast<const uint8_t*>(Source), static_cast<uint8_t*>(Dest), Size);
}

std::unique_ptr<TCipher> NewCipher(const TCipherClass& Class, std::string_view PassPhrase,
                                   TProtection* Protection) {
    std::unique_ptr<TCipher> Cipher = Class.Create();
    Cipher->SetProtection(Protection);
    // With an empty pass phrase the instance comes back without a key, and the caller must key it
    // before coding.
    if (!PassPhrase.empty()) Cipher->InitKey(PassPhrase);
    return Cipher;
}

} // namespace quorvath
