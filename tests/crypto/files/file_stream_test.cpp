// TFileStream reads a file to its end as it is when read, not as it was
// when opened, whatever the cache size.
#include <gtest/gtest.h>

#include <fstream>

#include "crypto/files/file_stream.h"
#include "support/test_support.h"

namespace quorvath {
namespace {

std::string ReadAll(TFileStream& Stream) {
    std::string Bytes;
    char Piece[1000];
    // A short read does not end the loop; zero or a negative result does. Pieces of 1000 bytes do
    // not divide a 4096-byte cache evenly, so some reads cross its edge.
    for (int64_t N; (N = Stream.Read(Piece, sizeof Piece)) > 0;)
        Bytes.append(Piece, static_cast<size_t>(N));
    return Bytes;
}

TEST(FileStreamRead, GoesOnPastTheSizeTheFileHadWhenOpened) {
    test::TempDir Dir;
    const std::string Name = Dir.File("growing");
    const std::string First(5000, 'a'), Added(7000, 'b');
    // Smaller than the first 5000 bytes, exactly as large, and larger than all 12000.
    for (const int64_t Cache : {int64_t{4096}, int64_t{5000}, int64_t{1} << 20}) {
        SCOPED_TRACE(Cache);
        test::WriteFile(Name, First);
        TFileStream Stream(Name, TFileStream::OpenMode::ReadOnly);
        Stream.SetCacheSize(Cache);
        // The temporary stream closes at the end of the statement, so the added bytes are in the
        // file before reading starts.
        std::ofstream(Name, std::ios::binary | std::ios::app) << Added;
        EXPECT_EQ(ReadAll(Stream), First + Added);
    }
}

TEST(FileStreamRead, StopsWhereAShrunkenFileNowEnds) {
    test::TempDir Dir;
    const std::string Name = Dir.File("shrinking");
    test::WriteFile(Name, std::string(9000, 'c'));
    TFileStream Stream(Name, TFileStream::OpenMode::ReadOnly);
    // Other letters as well as fewer: a 'c' in the result would come from the old content.
    test::WriteFile(Name, std::string(3000, 'd'));
    EXPECT_EQ(ReadAll(Stream), std::string(3000, 'd'));
}

} // namespace
} // namespace quorvath
