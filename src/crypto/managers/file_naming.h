// The destination names of encryption and decryption under a new name: the
// "_enc" rule of both programs and its reverse. Both touch the file name
// only, never the folders above it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvath {

inline constexpr std::string_view DefaultSuffix = "_enc";

// Suffix before the last '.' of the file name, or at its end when the name
// has none: "report.txt" gives "report_enc.txt", "dir.d/README" gives
// "dir.d/README_enc".
std::string AddSuffix(std::string_view Path, std::string_view Suffix = DefaultSuffix);

// The reverse: the suffix removed from before the name's last '.', or else
// from its end. Nothing when the name carries it in neither place or when
// nothing of the name would be left.
std::optional<std::string> RemoveSuffix(std::string_view Path,
                                        std::string_view Suffix = DefaultSuffix);

} // namespace quorvath
