#include "crypto/protection/secure_memory.h"

#include <cstring>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <utility>

#include "crypto/protection/utilities.h"

namespace quorvath {

namespace {

size_t PageSize() {
    static const size_t Size = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    return Size;
}

} // namespace

TSecureBuffer::TSecureBuffer(size_t Size) : Length(Size) {
    if (Size == 0) return;
    Mapped = (Size + PageSize() - 1) / PageSize() * PageSize();
    void* Pages =
        ::mmap(nullptr, Mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (Pages == MAP_FAILED) throw std::bad_alloc();
    // Both are requests: a system that refuses them (a small lock limit, an
    // old kernel) still gets wiped memory.
    ::madvise(Pages, Mapped, MADV_DONTDUMP);
    ::mlock(Pages, Mapped);
    Bytes = static_cast<uint8_t*>(Pages);
}

TSecureBuffer::~TSecureBuffer() {
    Release();
}

TSecureBuffer::TSecureBuffer(TSecureBuffer&& Other) noexcept
    : Bytes(std::exchange(Other.Bytes, nullptr)), Length(std::exchange(Other.Length, 0)),
      Mapped(std::exchange(Other.Mapped, 0)) {}

TSecureBuffer& TSecureBuffer::operator=(TSecureBuffer&& Other) noexcept {
    if (this != &Other) {
        Release();
        Bytes = std::exchange(Other.Bytes, nullptr);
        Length = std::exchange(Other.Length, 0);
        Mapped = std::exchange(Other.Mapped, 0);
    }
    return *this;
}

void TSecureBuffer::Release() {
    if (!Bytes) return;
    WipeBytes(Bytes, Mapped);
    ::munlock(Bytes, Mapped);
    ::munmap(Bytes, Mapped);
    Bytes = nullptr;
    Length = Mapped = 0;
}

TSecret::TSecret(TSecret&& Other) noexcept
    : Buffer(std::move(Other.Buffer)), Length(std::exchange(Other.Length, 0)) {}

TSecret& TSecret::operator=(TSecret&& Other) noexcept {
    if (this != &Other) {
        Buffer = std::move(Other.Buffer);
        Length = std::exchange(Other.Length, 0);
    }
    return *this;
}

TSecret TSecret::Take(std::string& Bytes) {
    TSecret Result(Bytes);
    WipeBytes(Bytes.data(), Bytes.size());
    Bytes.clear();
    return Result;
}

void TSecret::Append(std::string_view More) {
    if (More.empty()) return;
    if (Length + More.size() > Buffer.Size()) {
        size_t Capacity = Buffer.Size() ? Buffer.Size() : 64;
        while (Capacity < Length + More.size())
            Capacity *= 2;
        TSecureBuffer Bigger(Capacity);
        if (Length) std::memcpy(Bigger.Data(), Buffer.Data(), Length);
        Buffer = std::move(Bigger); // the old pages are wiped as they go
    }
    std::memcpy(Buffer.Data() + Length, More.data(), More.size());
    Length += More.size();
}

void TSecret::Clear() {
    Buffer = TSecureBuffer();
    Length = 0;
}

void KeepSecretsOutOfCoreDumps() {
    const rlimit NoCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &NoCore);
    // A core handler behind a pipe may ignore the limit; a process that is
    // not dumpable is never dumped (and cannot be traced by other users).
#ifndef QUORVATH_SANITIZED_BUILD
    ::prctl(PR_SET_DUMPABLE, 0);
#endif
}

} // namespace quorvath
