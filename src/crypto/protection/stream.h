// The byte streams that the coding drivers read and write, and a growable
// memory stream; the file stream is in crypto/files/file_stream.h. Positions
// and sizes are 64-bit.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

namespace quorvath {

class TStream {
  public:
    virtual ~TStream() = default;
    // Reads up to Count bytes at the position and advances it; returns the
    // count read, 0 at the end.
    virtual int64_t Read(void* Buffer, int64_t Count) = 0;
    // Writes all Count bytes at the position and advances it, or throws.
    virtual void Write(const void* Buffer, int64_t Count) = 0;
    virtual int64_t Position() const = 0;
    virtual void SetPosition(int64_t Position) = 0;
    virtual int64_t Size() const = 0;
};

class TMemoryStream final : public TStream {
  public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string Bytes) : Data(std::move(Bytes)) {}
    ~TMemoryStream() override;

    int64_t Read(void* Buffer, int64_t Count) override;
    void Write(const void* Buffer, int64_t Count) override;
    int64_t Position() const override { return Pos; }
    void SetPosition(int64_t Position) override { Pos = Position < 0 ? 0 : Position; }
    int64_t Size() const override { return static_cast<int64_t>(Data.size()); }

    const std::string& Bytes() const { return Data; }

  private:
    std::string Data;
    int64_t Pos = 0;
};

} // namespace quorvath
