/*
 * Assembles sample documents in memory as byte strings. Small encoders for numbers, checksums and
 * stored deflate blocks sit in the unnamed namespace, and the format builders join their output
 * into headers, chunks and trailers. Random content comes from a generator passed by reference, so
 * each draw moves it on for the next builder. Fixtures owns such a generator and calls the
 * builders in a fixed order; only the ELF sample is read from disk.
 */
#include "support/content_fixtures.h"

#include <cstdint>

#include "crypto/protection/text_encoding.h"
#include "support/test_support.h"

namespace quorvath::test {

namespace {

// Bit-by-bit CRC-32 in the reflected form that PNG, ZIP and gzip share. 0 - (Crc & 1) is all ones
// when the lowest bit is set and zero otherwise, so the polynomial is XORed in without a branch.
// Empty input gives 0.
uint32_t Crc32(const std::string& Bytes) {
    uint32_t Crc = 0xFFFFFFFF;
    for (unsigned char Byte : Bytes) {
        Crc ^= Byte;
        for (int Bit = 0; Bit < 8; ++Bit)
            Crc = (Crc >> 1) ^ (0xEDB88320 & (0 - (Crc & 1)));
    }
    return ~Crc;
}

// Lowest byte first, as ZIP, gzip and deflate store numbers: Little(0x031E, 2) gives 1E 03. Bytes
// may be at most 4, since shifting a 32-bit value by 32 is undefined.
std::string Little(uint32_t Value, int Bytes) {
    std::string Out;
    for (int I = 0; I < Bytes; ++I)
        Out += static_cast<char>(Value >> (8 * I));
    return Out;
}

// Highest byte first, for PNG, zlib and SQLite: Big(4096, 2) gives 10 00.
std::string Big(uint32_t Value, int Bytes) {
    std::string Out;
    for (int I = Bytes - 1; I >= 0; --I)
        Out += static_cast<char>(Value >> (8 * I));
    return Out;
}

// Deflate blocks of type 0 (stored), as many as Content needs.
std::string StoredDeflate(const std::string& Content) {
    std::string Out;
    size_t At = 0;
    // Runs once even for empty Content, because a deflate stream needs a final block. The length
    // field has 16 bits, so 70000 bytes become a block of 65535 and a last one of 4465.
    do {
        const size_t Length = std::min<size_t>(65535, Content.size() - At);
        const bool Last = At + Length == Content.size();
        Out += static_cast<char>(Last ? 1 : 0);
        Out += Little(uint32_t(Length), 2) + Little(uint32_t(~Length & 0xFFFF), 2);
        Out += Content.substr(At, Length);
        At += Length;
    } while (At < Content.size());
    return Out;
}

// The length counts Data alone, but the checksum covers the type as well.
std::string PngChunk(const std::string& Type, const std::string& Data) {
    return Big(uint32_t(Data.size()), 4) + Type + Data + Big(Crc32(Type + Data), 4);
}

} // namespace

std::string Prose(size_t Size, bool Utf8) {
    const std::string Paragraph =
        "Le cœur a ses raisons que la raison ne connaît point ; on le sait en mille choses.\n"
        "Über allen Gipfeln ist Ruh’, in allen Wipfeln spürest du kaum einen Hauch.\n"
        "« Déjà l’été s’achève », dit-elle, « et la forêt garde ses secrets. » Prix : 12 €.\n";
    std::string Lines = WithCrLfBreaks(Paragraph);
    if (!Utf8) Lines = PassPhraseBytes(Lines); // every character has a Windows-1252 byte
    std::string Text;
    while (Text.size() < Size)
        Text += Lines;
    // Cuts at exactly Size bytes, so the last UTF-8 character or CR LF pair can be left
    // incomplete.
    Text.resize(Size);
    return Text;
}

std::string PdfDocument(std::mt19937_64& Random) {
    const std::string Stream = RandomBytes(Random, 1500);
    std::string Pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"
                      "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
                      "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
                      "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] "
                      "/Contents 4 0 R >>\nendobj\n"
                      "4 0 obj\n<< /Length " +
                      std::to_string(Stream.size()) + " /Filter /FlateDecode >>\nstream\n";
    Pdf += Stream + "\nendstream\nendobj\n";
    Pdf += "xref\n0 5\n0000000000 65535 f \ntrailer\n<< /Size 5 /Root 1 0 R >>\n"
           "startxref\n0\n%%EOF\n";
    return Pdf;
}

std::string PngImage(std::mt19937_64& Random, bool Noise) {
    // Wide rows, so that the filter byte before each is a small part of it.
    const uint32_t Width = Noise ? 4096 : 256, Height = 16;
    // Noise gives 16 rows of 4097 bytes, 65552 in all, which StoredDeflate splits into blocks of
    // 65535 and 17. The gradient draws nothing from Random.
    std::string Rows;
    for (uint32_t Y = 0; Y < Height; ++Y) {
        Rows += '\0'; // no filter
        Rows += Noise ? RandomBytes(Random, Width) : std::string();
        for (uint32_t X = 0; !Noise && X < Width; ++X)
            Rows += static_cast<char>(X ^ Y);
    }
    uint32_t A = 1, B = 0; // Adler-32 of the rows
    for (unsigned char Byte : Rows) {
        A = (A + Byte) % 65521;
        B = (B + A) % 65521;
    }
    // The checksum is over the rows as they were before deflate. A and B both stay below 65521, so
    // each fits its 16-bit half.
    const std::string Zlib = std::string("\x78\x01", 2) + StoredDeflate(Rows) + Big(B << 16 | A, 4);
    const std::string Header =
        Big(Width, 4) + Big(Height, 4) + std::string("\x08\x00\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1A\n", 8) + PngChunk("IHDR", Header) + PngChunk("IDAT", Zlib) +
           PngChunk("IEND", "");
}

std::string JpegImage(std::mt19937_64& Random, size_t Size) {
    std::string Jpeg("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
    // Size must be at least 22, for the 20 header bytes and the 2 of the end marker; a smaller one
    // would wrap round in this unsigned subtraction.
    Jpeg += RandomBytes(Random, Size - Jpeg.size() - 2);
    return Jpeg + "\xFF\xD9";
}

std::string ZipArchive(const std::string& Name, const std::string& Content) {
    const uint32_t Crc = Crc32(Content), Size = uint32_t(Content.size());
    // The 26 bytes that the local header and the central entry have in common. Nothing is
    // compressed, so both size fields hold the same value.
    const std::string Common = Little(20, 2) + Little(0, 2) +
                               Little(0, 2) +                   // version, flags, stored
                               Little(0, 2) + Little(0x21, 2) + // time, date
                               Little(Crc, 4) + Little(Size, 4) + Little(Size, 4) +
                               Little(uint32_t(Name.size()), 2) + Little(0, 2);
    const std::string Local = "PK\x03\x04" + Common + Name + Content;
    const std::string Central = "PK\x01\x02" + Little(0x031E, 2) + Common + Little(0, 2) +
                                Little(0, 2) + Little(0, 2) + Little(0, 4) + Little(0, 4) + Name;
    // The central directory follows Local directly, so the size of Local is also its offset.
    const std::string End = "PK\x05\x06" + Little(0, 2) + Little(0, 2) + Little(1, 2) +
                            Little(1, 2) + Little(uint32_t(Central.size()), 4) +
                            Little(uint32_t(Local.size()), 4) + Little(0, 2);
    return Local + Central + End;
}

std::string GzipData(const std::string& Content) {
    // Checksum and length in the trailer are those of Content, without the block headers around
    // it.
    return std::string("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03", 10) + StoredDeflate(Content) +
           Little(Crc32(Content), 4) + Little(uint32_t(Content.size()), 4);
}

std::string SqliteDatabase() {
    std::string Page(4096, '\0');
    std::string Header = std::string("SQLite format 3\0", 16) + Big(4096, 2) +
                         std::string("\x01\x01\x00\x40\x20\x20", 6) + // versions, payload fractions
                         Big(1, 4) + Big(1, 4) +                      // change counter, pages
                         Big(0, 4) + Big(0, 4) + Big(0, 4) + Big(4, 4) + // freelist, cookie, format
                         Big(0, 4) + Big(0, 4) + Big(1, 4);              // cache, vacuum, UTF-8
    // The fields so far take 60 bytes; zeros fill the reserved space up to offset 92, and the two
    // numbers after it complete the 100-byte header. The valid-for number must equal the change
    // counter, here 1, for SQLite to rely on the page count.
    Header.resize(92, '\0');
    Header += Big(1, 4) + Big(3040001, 4); // valid-for, library version
    Page.replace(0, Header.size(), Header);
    // Header of a table leaf without cells: the cell content starts at 4096, the end of the page.
    const std::string Leaf = std::string("\x0D\x00\x00\x00\x00", 5) + Big(4096, 2) + '\0';
    Page.replace(100, Leaf.size(), Leaf);
    return Page;
}

std::string ElfProgram() {
    // The bytes differ between machines, so a test cannot expect fixed ones. ReadFile throws if
    // the program cannot be opened.
    return ReadFile("/bin/true");
}

std::vector<Fixture> Fixtures() {
    // The fixed seed gives the same bytes in every run. A braced list is evaluated from left to
    // right, so an entry that draws from Random changes the random content of those after it.
    std::mt19937_64 Random(20260519);
    return {
        {"text in UTF-8", Prose(3000, true)},
        {"text in Windows-1252", Prose(3000, false)},
        {"PDF", PdfDocument(Random)},
        {"PNG", PngImage(Random, false)},
        {"PNG of noise", PngImage(Random, true)},
        {"JPEG", JpegImage(Random, 20000)},
        {"ZIP of text", ZipArchive("prose.txt", Prose(5000, true))},
        {"ZIP of random bytes", ZipArchive("noise.bin", RandomBytes(Random, 5000))},
        {"gzip of random bytes", GzipData(RandomBytes(Random, 70000))},
        {"SQLite", SqliteDatabase()},
        {"ELF", ElfProgram()},
        {"zeros", std::string(8192, '\0')},
        {"random bytes", RandomBytes(Random, 4096)},
    };
}

} // namespace quorvath::test
