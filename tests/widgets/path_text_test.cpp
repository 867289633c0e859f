// Paths as the windows hold them: every byte of a name survives the trip to
// text and back, whatever its encoding, and valid UTF-8 reads as Qt reads it.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <random>

#include "widgets/path_text.h"

namespace quorvath {
namespace {

// Checks the conversions between raw path bytes and QString. PathText and PathBytes must undo each
// other, while ShownPath gives a display form that may lose information. A table of chosen names
// comes first, then random bytes, then the opposite direction starting from text, and last
// AbsolutePath, whose result must still turn back into the right bytes.
TEST(PathText, EveryNameKeepsItsBytes) {
    const struct {
        const char* What;
        QByteArray Bytes;
        QString Shown;
    } Cases[] = {
        {"ASCII", "/tmp/plain.txt", QStringLiteral("/tmp/plain.txt")},
        {"UTF-8", "caf\xC3\xA9.txt", QStringLiteral("café.txt")},
        {"four bytes of UTF-8", "\xF0\x9F\x98\x80", QString::fromUtf8("\xF0\x9F\x98\x80")},
        {"Latin-1", "caf\xE9.txt", QStringLiteral("caf\uFFFD.txt")},
        {"Latin-1 before a continuation byte", "\xE9\xA9", QStringLiteral("\uFFFD\uFFFD")},
        {"a stray continuation byte", "a\x80z", QStringLiteral("a\uFFFDz")},
        {"an overlong slash", "\xC0\xAF", QStringLiteral("\uFFFD\uFFFD")},
        {"an encoded surrogate", "\xED\xA0\x80", QStringLiteral("\uFFFD\uFFFD\uFFFD")},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", QStringLiteral("\uFFFD\uFFFD\uFFFD\uFFFD")},
        {"a character cut short at the end", "ab\xE2\x82", QStringLiteral("ab\uFFFD\uFFFD")},
        {"every high byte alone", "\xFF\xFE", QStringLiteral("\uFFFD\uFFFD")},
    };
    for (const auto& Case : Cases) {
        const QString Text = PathText(Case.Bytes);
        EXPECT_EQ(PathBytes(Text), Case.Bytes) << Case.What;
        // One U+FFFD is expected for each byte outside a valid character, not one per broken
        // sequence: the two bytes E2 82 at the end of "ab" show as two marks.
        EXPECT_EQ(ShownPath(Text), Case.Shown) << Case.What;
        // True only for valid UTF-8: in "caf\xE9.txt" the E9 decodes to U+FFFD, which encodes as
        // EF BF BD, so the comparison with Qt is skipped.
        if (QString::fromUtf8(Case.Bytes).toUtf8() == Case.Bytes) {
            EXPECT_EQ(Text, QString::fromUtf8(Case.Bytes)) << Case.What;
        }
    }
}

TEST(PathText, RandomBytesComeBackWhole) {
    std::mt19937 Random(20261216);
    // Zero is left out because a POSIX path cannot contain it; length 0 keeps the empty name among
    // the trials.
    std::uniform_int_distribution<int> Byte(1, 255), Length(0, 40);
    for (int Trial = 0; Trial < 5000; ++Trial) {
        QByteArray Bytes;
        for (int i = Length(Random); i > 0; --i)
            Bytes += static_cast<char>(Byte(Random));
        ASSERT_EQ(PathBytes(PathText(Bytes)), Bytes) << Bytes.toHex().constData();
    }
}

TEST(PathText, TypedTextIsUtf8) {
    const QString Typed = QStringLiteral("Grüße/文書/\U0001F600.txt");
    EXPECT_EQ(PathBytes(Typed), Typed.toUtf8());
    EXPECT_EQ(PathText(PathBytes(Typed)), Typed);
}

TEST(PathText, EveryCharacterTypedIsItsUtf8) {
    // Each code point as Qt encodes it, every length of UTF-8 among them, and
    // a lone surrogate (never made here) as U+FFFD.
    for (char32_t Code = 1; Code <= 0x10FFFF; Code += Code < 0x30000 ? 1 : 97) {
        if (Code >= 0xD800 && Code <= 0xDFFF) continue;
        const QString Typed = QString::fromUcs4(&Code, 1);
        ASSERT_EQ(PathBytes(Typed), Typed.toUtf8()) << std::hex << uint32_t(Code);
    }
    EXPECT_EQ(PathBytes(QString(QChar(char16_t(0xD800)))), QByteArray("\xEF\xBF\xBD"));
}

TEST(PathText, RelativePathsAreMadeAbsoluteAsText) {
    // The base holds a byte that is not UTF-8, so joining and cleaning must carry it through; ".."
    // drops that whole component.
    const QString Base = PathText(QByteArray("/home/u/caf\xE9"));
    const struct {
        QString Given, Expected;
    } Cases[] = {
        {QStringLiteral("x.txt"), Base + QStringLiteral("/x.txt")},
        {QStringLiteral("./a/../x.txt"), Base + QStringLiteral("/x.txt")},
        {QStringLiteral("/etc//hosts"), QStringLiteral("/etc/hosts")},
        {QStringLiteral(".."), QStringLiteral("/home/u")},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(PathBytes(AbsolutePath(Case.Given, Base)), PathBytes(Case.Expected))
            << Case.Given.toStdString();
}

} // namespace
} // namespace quorvath
