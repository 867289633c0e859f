/*
 * Turns file names from bytes into QString and back without losing any, and makes the system calls
 * that take or return such names. PathText decodes with CharacterAt, which alone decides what
 * counts as UTF-8, and PathBytes reverses it. The status and listing functions encode a path just
 * before the call, and names that come back are decoded before they are handed out. Nothing is
 * kept between calls.
 */
#include "widgets/path_text.h"

#include "crypto/files/file_io.h"
#include "crypto/protection/text_encoding.h"

#include <QDir>
#include <cerrno>
#include <unistd.h>
#include <vector>

namespace quorvath {

namespace {

// The byte 0xE9 is held as 0xDCE9.
constexpr char16_t KeptByteBase = 0xDC00; // + a byte of 0x80 to 0xFF

bool IsKeptByte(char16_t Unit) {
    return Unit >= KeptByteBase + 0x80 && Unit <= KeptByteBase + 0xFF;
}

// The length of the UTF-8 character at Bytes[At], or 0 when the bytes there
// are none (a stray continuation, an overlong form, a surrogate, beyond
// U+10FFFF, cut short). Code receives the character.
int CharacterAt(const QByteArray& Bytes, qsizetype At, char32_t& Code) {
    const auto Byte = [&](qsizetype I) { return static_cast<unsigned char>(Bytes[I]); };
    const unsigned char Lead = Byte(At);
    int Length = 0;
    // The smallest code point that needs this length; a lower result is an overlong form.
    char32_t Least = 0;
    if (Lead < 0x80) {
        Code = Lead;
        return 1;
    }
    if (Lead >= 0xC2 && Lead <= 0xDF) {
        Length = 2, Code = Lead & 0x1F, Least = 0x80;
    } else if (Lead >= 0xE0 && Lead <= 0xEF) {
        Length = 3, Code = Lead & 0x0F, Least = 0x800;
    } else if (Lead >= 0xF0 && Lead <= 0xF4) {
        Length = 4, Code = Lead & 0x07, Least = 0x10000;
    } else {
        return 0;
    }
    if (At + Length > Bytes.size()) return 0;
    for (int I = 1; I < Length; ++I) {
        const unsigned char Next = Byte(At + I);
        if ((Next & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
        Code = (Code << 6) | (Next & 0x3F);
    }
    // Encoded surrogates must be refused: ED B2 80 would give 0xDC80, which PathBytes would turn
    // into the single byte 0x80.
    if (Code < Least || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) return 0;
    return Length;
}

} // namespace

QString PathText(const QByteArray& Bytes) {
    QString Text;
    Text.reserve(Bytes.size());
    for (qsizetype At = 0; At < Bytes.size();) {
        char32_t Code = 0;
        const int Length = CharacterAt(Bytes, At, Code);
        if (Length == 0) {
            Text += QChar(char16_t(KeptByteBase + static_cast<unsigned char>(Bytes[At])));
            // Only one byte is passed over, so the next is tried afresh: E2 82 41 gives two kept
            // bytes and then "A".
            ++At;
            continue;
        }
        if (QChar::requiresSurrogates(Code)) {
            Text += QChar(QChar::highSurrogate(Code));
            Text += QChar(QChar::lowSurrogate(Code));
        } else {
            Text += QChar(char16_t(Code));
        }
        At += Length;
    }
    return Text;
}

QByteArray PathBytes(const QString& Text) {
    QByteArray Bytes;
    Bytes.reserve(Text.size());
    for (qsizetype At = 0; At < Text.size(); ++At) {
        const char16_t Unit = Text[At].unicode();
        // Tested before the surrogates, because a kept byte is a lone low surrogate and would end
        // as U+FFFD.
        if (IsKeptByte(Unit)) {
            Bytes += static_cast<char>(Unit - KeptByteBase);
            continue;
        }
        // Everything else as UTF-8; a stray surrogate of another kind (never
        // made here) as U+FFFD, as Qt would.
        char32_t Code = Unit;
        // A pair is consumed whole, so its low half is never taken for a kept byte: U+1F480 is
        // D83D DC80.
        if (QChar::isHighSurrogate(Unit) && At + 1 < Text.size() &&
            QChar::isLowSurrogate(Text[At + 1].unicode()))
            Code = QChar::surrogateToUcs4(Unit, Text[++At].unicode());
        else if (QChar::isSurrogate(Unit))
            Code = QChar::ReplacementCharacter;
        AppendUtf8(Bytes, Code);
    }
    return Bytes;
}

QString ShownPath(const QString& Text) {
    QString Shown = Text;
    for (QChar& Unit : Shown)
        if (IsKeptByte(Unit.unicode())) Unit = QChar(QChar::ReplacementCharacter);
    return Shown;
}

QString WorkingFolder() {
    std::vector<char> Buffer(4096);
    // ERANGE means the buffer is too small, so it doubles, 4096 to 8192 and so on, until the path
    // fits.
    while (::getcwd(Buffer.data(), Buffer.size()) == nullptr) {
        if (errno != ERANGE) return QDir::currentPath(); // gone: Qt's best guess
        Buffer.resize(Buffer.size() * 2);
    }
    return PathText(QByteArray(Buffer.data()));
}

// "../b" against "/home/u" gives "/home/b"; an absolute Path ignores Base.
QString AbsolutePath(const QString& Path, const QString& Base) {
    // QDir::cleanPath works on the text alone, so kept bytes pass through.
    return QDir::cleanPath(QDir::isAbsolutePath(Path) ? Path : Base + QLatin1Char('/') + Path);
}

bool StatusOf(const QString& Path, struct stat& Status) {
    return ::stat(PathBytes(Path).constData(), &Status) == 0;
}

bool LinkStatusOf(const QString& Path, struct stat& Status) {
    return ::lstat(PathBytes(Path).constData(), &Status) == 0;
}

std::optional<std::vector<TFolderEntry>> ListFolder(const QString& Folder) {
    const std::string Bytes = PathString(Folder);
    const auto Names = file_io::NamesIn(Bytes, [](std::string_view) { return true; });
    if (!Names) return std::nullopt;
    // The root already ends in '/', so its entries become "/etc", not "//etc".
    const std::string Prefix = Bytes.empty() || Bytes.back() == '/' ? Bytes : Bytes + '/';
    std::vector<TFolderEntry> Entries;
    Entries.reserve(Names->size());
    for (const std::string& Name : *Names) {
        const std::string Path = Prefix + Name;
        TFolderEntry Entry{PathText(Name), {}, false};
        if (::lstat(Path.c_str(), &Entry.Status) != 0) continue; // gone meanwhile
        Entry.IsLink = S_ISLNK(Entry.Status.st_mode);
        // This overwrites the link's own status with its target's, so IsLink has to be set first.
        if (Entry.IsLink && ::stat(Path.c_str(), &Entry.Status) != 0) continue;
        Entries.push_back(std::move(Entry));
    }
    return Entries;
}

} // namespace quorvath
