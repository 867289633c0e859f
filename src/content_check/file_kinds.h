// The kinds of file that libmagic names with confidence: what the content
// check takes as proof of structure, with the words that name each kind.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvath {

// The kind of file whose start Bytes are, in words ("a PDF document",
// "text"), when libmagic names one of the kinds trusted here; none for any
// other answer, and when the magic database cannot be loaded.
std::optional<std::string> TrustedKind(std::string_view Bytes);

// libmagic's MIME type for Bytes as it stands, trusted or not; "" without
// the magic database. For measuring.
std::string MagicMimeType(std::string_view Bytes);

// Whether this thread has the magic database: each thread loads its own on
// first use (a libmagic handle must not be shared between threads), from
// the file the MAGIC environment variable names or libmagic's own.
bool MagicDatabaseLoaded();

} // namespace quorvath
