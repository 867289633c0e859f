// Memory for secrets: pass phrases, key schedules, password texts. Such
// memory is kept out of core dumps, locked in RAM where the system allows
// (so it is never written to swap), and wiped before it is given back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvath {

// A fixed-size block of secret bytes in pages of its own, zero at the start.
class TSecureBuffer {
  public:
    TSecureBuffer() = default;
    explicit TSecureBuffer(size_t Size);
    ~TSecureBuffer();
    TSecureBuffer(TSecureBuffer&& Other) noexcept;
    TSecureBuffer& operator=(TSecureBuffer&& Other) noexcept;
    TSecureBuffer(const TSecureBuffer&) = delete;
    TSecureBuffer& operator=(const TSecureBuffer&) = delete;

    uint8_t* Data() const { return Bytes; }
    size_t Size() const { return Length; }

  private:
    void Release();

    uint8_t* Bytes = nullptr;
    size_t Length = 0;
    size_t Mapped = 0;
};

// A growable string of secret bytes: every copy it lets go of is wiped, when
// it grows as well as when it dies.
class TSecret {
  public:
    TSecret() = default;
    explicit TSecret(std::string_view Bytes) { Append(Bytes); }
    TSecret(TSecret&& Other) noexcept;
    TSecret& operator=(TSecret&& Other) noexcept;
    TSecret(const TSecret&) = delete;
    TSecret& operator=(const TSecret&) = delete;
    ~TSecret() = default;

    // Takes the bytes of a string and wipes the string.
    static TSecret Take(std::string& Bytes);
    static TSecret Take(std::string&& Bytes) { return Take(Bytes); }

    void Append(char C) { Append(std::string_view(&C, 1)); }
    void Append(std::string_view Bytes);
    // Wipes and empties.
    void Clear();

    std::string_view View() const { return {reinterpret_cast<const char*>(Buffer.Data()), Length}; }
    size_t Size() const { return Length; }
    bool Empty() const { return Length == 0; }
    bool operator==(const TSecret& Other) const { return View() == Other.View(); }

  private:
    TSecureBuffer Buffer;
    size_t Length = 0;
};

// Keeps the whole process out of core dumps: the places where a secret may
// stand are not all ours (a toolkit's text fields keep copies of what is
// typed). Call once at start-up.
void KeepSecretsOutOfCoreDumps();

} // namespace quorvath
