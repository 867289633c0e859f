// Reading a pass phrase from a descriptor, and the wiped buffer it lives in.
#include <gtest/gtest.h>

#include <unistd.h>

#include "cli/failure.h"
#include "cli/pass_phrase.h"
#include "crypto/protection/exceptions.h"

namespace quorvath::cli {
namespace {

// A pipe holding Bytes, its write end closed.
struct FilledPipe {
    explicit FilledPipe(const std::string& Bytes) {
        EXPECT_EQ(::pipe(Ends), 0);
        EXPECT_EQ(::write(Ends[1], Bytes.data(), Bytes.size()), static_cast<ssize_t>(Bytes.size()));
        ::close(Ends[1]);
    }
    ~FilledPipe() { ::close(Ends[0]); }
    std::string Rest() const {
        std::string Left;
        char C;
        while (::read(Ends[0], &C, 1) == 1)
            Left += C;
        return Left;
    }
    int Ends[2];
};

TEST(ReadFirstLine, TakesTheFirstLineWithoutItsBreakAndNothingAfterIt) {
    struct Case {
        std::string Input, Line, Rest;
    };
    const Case Cases[] = {
        {"secret\nnext line\n", "secret", "next line\n"},
        {"secret\r\nnext", "secret", "next"}, // a CR LF break
        {"secret", "secret", ""},             // no break at all
        {"\nsecond", "", "second"},           // an empty pass phrase is valid
        {"", "", ""},
        {"se cr\tet \n", "se cr\tet ", ""},                                 // blanks are part of it
        {"a\rb\n", "a\rb", ""},                                             // a CR inside stays
        {std::string("p\xE4ss\0x\n", 7), std::string("p\xE4ss\0x", 6), ""}, // bytes as they are
    };
    for (const Case& C : Cases) {
        FilledPipe Pipe(C.Input);
        EXPECT_EQ(ReadFirstLine(Pipe.Ends[0], "pipe").View(), C.Line);
        EXPECT_EQ(Pipe.Rest(), C.Rest);
    }
}

TEST(ReadFirstLine, ReadsLinesLongerThanAnyBuffer) {
    const std::string Long(60000, 'x'); // still fits the pipe's buffer
    FilledPipe Pipe(Long + "\n");
    EXPECT_EQ(ReadFirstLine(Pipe.Ends[0], "pipe").View(), Long);
}

TEST(ReadFirstLine, ABadDescriptorIsAFailureNamingIt) {
    try {
        ReadFirstLine(1000, "descriptor 1000");
        FAIL() << "no failure";
    } catch (const EFileError& Error) {
        EXPECT_STREQ(Error.what(), "Cannot read file descriptor 1000: Bad file descriptor");
    }
}

TEST(PassPhraseSource, RefusesOptionsThatDoNotGoTogether) {
    PassPhraseOptions FileAndFd;
    FileAndFd.File = "p";
    FileAndFd.Fd = 3;
    EXPECT_THROW(PassPhraseSource{FileAndFd}, UsageError);
    PassPhraseOptions PerFileFromFile;
    PerFileFromFile.File = "p";
    PerFileFromFile.PerFile = true;
    EXPECT_THROW(PassPhraseSource{PerFileFromFile}, UsageError);
}

} // namespace
} // namespace quorvath::cli
