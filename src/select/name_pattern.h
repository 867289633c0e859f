// File name patterns of the file search: '*' and '?', letter case ignored,
// with the completion rules users of the program know from its first
// platform (so "*.*" finds every file).
#pragma once

#include <QString>

namespace quorvath {

// The pattern as the search applies it: "*.*" for an empty one, ".*"
// appended to one without '.'.
QString CompletePattern(const QString& Pattern);

// Whether Name matches the completed Pattern. A trailing ".*" also matches
// a name without an extension ("report.*" matches "report").
bool NameMatches(const QString& Pattern, const QString& Name);

// Plain wildcard matching of the whole Name, letter case ignored.
bool WildcardMatches(const QString& Pattern, const QString& Name);

} // namespace quorvath
