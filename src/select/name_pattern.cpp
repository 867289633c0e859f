/*
 * Tests whole file names against '*' and '?' patterns, completing the pattern first and giving one
 * that ends in ".*" a second try when the name has no dot.
 */
#include "select/name_pattern.h"

namespace quorvath {

QString CompletePattern(const QString& Pattern) {
    if (Pattern.isEmpty()) return QStringLiteral("*.*");
    if (!Pattern.contains(QLatin1Char('.'))) return Pattern + QStringLiteral(".*");
    return Pattern;
}

bool WildcardMatches(const QString& Pattern, const QString& Name) {
    const QString P = Pattern.toCaseFolded();
    const QString N = Name.toCaseFolded();
    // Greedy matching with one backtrack point: the last '*' seen.
    qsizetype p = 0, n = 0, Star = -1, StarName = 0;
    while (n < N.size()) {
        // '*' first: it is a wildcard even where the name holds a '*'.
        if (p < P.size() && P[p] == QLatin1Char('*')) {
            Star = p++;
            StarName = n;
        } else if (p < P.size() && (P[p] == QLatin1Char('?') || P[p] == N[n])) {
            ++p;
            ++n;
        } else if (Star >= 0) {
            // The last star takes one more character and matching resumes behind it: for "*ab" on
            // "aab", 'b' meets the second 'a', so StarName becomes 1 and both letters then match.
            p = Star + 1;
            n = ++StarName;
        } else {
            return false;
        }
    }
    while (p < P.size() && P[p] == QLatin1Char('*'))
        ++p;
    return p == P.size();
}

bool NameMatches(const QString& Pattern, const QString& Name) {
    const QString Complete = CompletePattern(Pattern);
    if (WildcardMatches(Complete, Name)) return true;
    // For "report", the completed "report.*" fails for want of a dot, and "report" alone matches.
    if (Complete.endsWith(QStringLiteral(".*")) && !Name.contains(QLatin1Char('.')))
        return WildcardMatches(Complete.chopped(2), Name);
    return false;
}

} // namespace quorvath
