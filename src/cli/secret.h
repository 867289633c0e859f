// A byte buffer for pass phrases and password texts: every copy it lets go
// of is wiped, when it grows as well as when it dies.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace quorvath::cli {

class Secret {
  public:
    Secret() = default;
    explicit Secret(std::string_view Bytes) { Append(Bytes); }
    ~Secret() { Clear(); }
    Secret(Secret&& Other) noexcept;
    Secret& operator=(Secret&& Other) noexcept;
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;

    // Takes the bytes of a string and wipes the string.
    static Secret Take(std::string& Bytes);

    void Append(char C) { Append(std::string_view(&C, 1)); }
    void Append(std::string_view Bytes);
    // Wipes and empties.
    void Clear();

    std::string_view View() const { return {Data.get(), Length}; }
    size_t Size() const { return Length; }
    bool Empty() const { return Length == 0; }
    bool operator==(const Secret& Other) const;

  private:
    std::unique_ptr<char[]> Data;
    size_t Length = 0;
    size_t Capacity = 0;
};

} // namespace quorvath::cli
