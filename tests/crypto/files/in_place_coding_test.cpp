// Coding files through the cipher manager when things go wrong: a failing
// disk (through the library's fault seam), another coder of the same file, a
// source that changes. Whatever happens, the file ends, after finishing or
// undoing the interrupted work, byte for byte as if nothing had gone wrong,
// and every message says exactly what is on the disk.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <unistd.h>

#include "crypto/files/file_io.h"
#include "crypto/files/file_stream.h"
#include "crypto/files/journal_place.h"
#include "crypto/files/new_file.h"
#include "crypto/managers/cipher_manager.h"
#include "crypto/protection/exceptions.h"
#include "support/test_support.h"

namespace quorvath {
namespace {

using file_io::TFault;
using file_io::TFaultKind;
using test::ReadFile;
using test::WriteFile;

constexpr const char* PassPhrase = "in place, under a journal";
// Two whole windows and a part of a third.
constexpr size_t FileSize = 2 * InPlaceWindowSize + 12345;

const std::string& Plain() {
    static const std::string Bytes = [] {
        std::mt19937_64 Random(7);
        return test::RandomBytes(Random, FileSize);
    }();
    return Bytes;
}

void Code(bool Encrypt, const std::string& Source, const std::string& Dest = "",
          std::string_view Key = PassPhrase, bool Replace = true) {
    TCipherManager Manager;
    Manager.InitKey(Key);
    if (Encrypt)
        Manager.EncryptFile(Source, Dest, Replace);
    else
        Manager.DecryptFile(Source, Dest, Replace);
}

// What the file holds when coded in one uninterrupted run.
const std::string& Coded() {
    static const std::string Bytes = [] {
        test::TempDir Dir;
        WriteFile(Dir.File("f"), Plain());
        Code(true, Dir.File("f"));
        return ReadFile(Dir.File("f"));
    }();
    return Bytes;
}

class InPlaceCoding : public ::testing::Test {
  protected:
    void SetUp() override { WriteFile(File(), Plain()); }
    void TearDown() override { file_io::DisarmFault(); }

    std::string File() const { return Dir.File("plain"); }
    std::vector<std::string> Journals() const { return test::JournalsIn(Dir.Path()); }
    // Every other name in the folder.
    std::vector<std::string> Entries() const {
        std::vector<std::string> Names;
        for (const auto& Entry : std::filesystem::directory_iterator(Dir.Path()))
            if (Entry.path().filename() != "state" &&
                !journal_place::IsJournalName(Entry.path().filename().string()))
                Names.push_back(Entry.path().filename());
        std::sort(Names.begin(), Names.end());
        return Names;
    }
    // Codes with Fault armed; the failure's message, or "" if none came.
    std::string CodeWith(const TFault& Fault, bool Encrypt, const std::string& Dest = "") {
        file_io::ArmFault(Fault);
        std::string Message;
        try {
            Code(Encrypt, File(), Dest);
        } catch (const Exception& Failure) {
            Message = Failure.what();
        }
        file_io::DisarmFault();
        return Message;
    }

    test::TempDir Dir;
    test::StateHome State{Dir.File("state")};
};

TFault WriteFault(const std::string& PathPart, int64_t AfterBytes, int Error) {
    TFault Fault;
    Fault.Kind = TFaultKind::Write;
    Fault.PathPart = PathPart;
    Fault.AfterBytes = AfterBytes;
    Fault.Error = Error;
    return Fault;
}

TFault SyncFault(const std::string& PathPart, int Call, int Error) {
    TFault Fault;
    Fault.Kind = TFaultKind::Sync;
    Fault.PathPart = PathPart;
    Fault.SyncCall = Call;
    Fault.Error = Error;
    return Fault;
}

struct FaultCase {
    const char* Name;
    TFault Fault;
    const char* Reason;  // the failure's system reason; nullptr: no failure
    int64_t CodedOnDisk; // exact bytes coded when it fails; -1: the file is untouched
};

// One table for every fault of in-place encryption. After each, the file
// holds exactly the bytes the message gives, and coding it again finishes
// the work (Finish) or the other way undoes it.
std::vector<FaultCase> FaultCases() {
    const int64_t Window = InPlaceWindowSize;
    return {
        {"ShortWritesOnly", WriteFault("/plain", 1000, 0), nullptr, 0},
        {"EioInTheSecondWindow", WriteFault("/plain", Window + 1048576, EIO), "Input/output error",
         Window + 1048576},
        {"DiskFullAtAnOddByte", WriteFault("/plain", Window + 4097 * 3 + 5, ENOSPC),
         "No space left on device", Window + 4097 * 3 + 5},
        {"EioOnTheVeryFirstByte", WriteFault("/plain", 0, EIO), "Input/output error", -1},
        {"FsyncOfTheFileFails", SyncFault("/plain", 2, EIO), "Input/output error", 2 * Window},
        // A journal is made as an unnamed file ("#" and its inode under
        // /proc), and keeps that name there once it has a name of its own.
        {"JournalWriteFailsAtOnce", WriteFault("/#", 0, ENOSPC), "No space left on device", -1},
        {"JournalWriteFailsLater", WriteFault("/#", Window + Window / 2, EIO), "Input/output error",
         Window},
        {"FsyncOfTheJournalFails", SyncFault("/#", 2, EIO), "Input/output error", Window},
    };
}

class InPlaceFaults : public InPlaceCoding, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(InPlaceFaults, MessageTellsTheTruthAndFinishingOrUndoingRestoresEverything) {
    const FaultCase& Case = GetParam();
    for (const bool Finish : {true, false}) {
        SCOPED_TRACE(Finish ? "finish" : "undo");
        WriteFile(File(), Plain());
        const std::string Message = CodeWith(Case.Fault, true);
        if (!Case.Reason) {
            EXPECT_EQ(Message, "");
            EXPECT_TRUE(ReadFile(File()) == Coded());
            EXPECT_TRUE(Journals().empty());
            continue;
        }
        EXPECT_NE(Message.find(Case.Reason), std::string::npos) << Message;
        const std::string Now = ReadFile(File());
        if (Case.CodedOnDisk < 0) {
            // Nothing of the file was touched, and nothing is left to recover.
            EXPECT_TRUE(Now == Plain());
            EXPECT_TRUE(Journals().empty());
            EXPECT_EQ(Message.find("partly coded"), std::string::npos) << Message;
            continue;
        }
        const size_t N = static_cast<size_t>(Case.CodedOnDisk);
        EXPECT_NE(Message.find(File() + " is partly coded: the first " + std::to_string(N) +
                               " of " + std::to_string(FileSize) + " bytes were coded"),
                  std::string::npos)
            << Message;
        EXPECT_NE(Message.find(messages::FinishOrUndo), std::string::npos) << Message;
        if (Case.Fault.PathPart == "/plain" && Case.Fault.Kind == TFaultKind::Write) {
            EXPECT_TRUE(Now.compare(0, N, Coded(), 0, N) == 0) << "the coded part";
            EXPECT_TRUE(Now.compare(N, std::string::npos, Plain(), N) == 0) << "the rest";
        }
        ASSERT_EQ(Journals().size(), 1u);

        Code(Finish, File());
        EXPECT_TRUE(ReadFile(File()) == (Finish ? Coded() : Plain()));
        EXPECT_TRUE(Journals().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(, InPlaceFaults, ::testing::ValuesIn(FaultCases()),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(InPlaceCoding, AnUndoInterruptedInItsTurnIsFinishedOrUndoneToo) {
    const int64_t Window = InPlaceWindowSize;
    for (const bool Encrypt : {true, false}) {
        SCOPED_TRACE(Encrypt ? "then encrypt" : "then decrypt");
        WriteFile(File(), Plain());
        // Encryption stops in its third window; undoing it stops in its first.
        EXPECT_NE(CodeWith(WriteFault("/plain", 2 * Window + 10, EIO), true), "");
        EXPECT_NE(CodeWith(WriteFault("/plain", Window + 7, EIO), false), "");
        ASSERT_EQ(Journals().size(), 1u);
        Code(Encrypt, File());
        EXPECT_TRUE(ReadFile(File()) == (Encrypt ? Coded() : Plain()));
        EXPECT_TRUE(Journals().empty());
    }
}

TEST_F(InPlaceCoding, GoingOnNeedsTheSamePassPhraseAndSettings) {
    EXPECT_NE(CodeWith(WriteFault("/plain", InPlaceWindowSize + 5, EIO), true), "");
    const std::string Interrupted = ReadFile(File());
    try {
        Code(true, File(), "", "another pass phrase");
        FAIL() << "went on under another pass phrase";
    } catch (const EFileError& Failure) {
        EXPECT_EQ(std::string(Failure.what()),
                  File() + " was being coded in place under another pass phrase: give that one "
                           "to finish or undo the work");
    }
    try {
        TCipherManager Manager;
        Manager.SetMode(cmCBC);
        Manager.InitKey(PassPhrase);
        Manager.EncryptFile(File(), "");
        FAIL() << "went on in another mode";
    } catch (const EFileError& Failure) {
        EXPECT_NE(std::string(Failure.what())
                      .find("with TCipher_Blowfish in cmCTS, key hash "
                            "THash_RipeMD256"),
                  std::string::npos)
            << Failure.what();
    }
    // Coding it to a new name would code a mix of coded and plain bytes.
    EXPECT_THROW(Code(true, File(), Dir.File("copy")), EFileError);
    EXPECT_TRUE(ReadFile(File()) == Interrupted);
    Code(true, File());
    EXPECT_TRUE(ReadFile(File()) == Coded());
}

TEST_F(InPlaceCoding, TheJournalHoldsNoPlainTextAndNoPassPhrase) {
    // Plain text that is easy to look for, in every window.
    std::string Marked;
    while (Marked.size() < FileSize)
        Marked += "PLAIN-TEXT-MARKER:";
    WriteFile(File(), Marked);
    Code(true, File());
    const std::string CodedMarked = ReadFile(File());
    for (const bool Encrypt : {true, false}) {
        SCOPED_TRACE(Encrypt ? "encrypting" : "decrypting");
        WriteFile(File(), Encrypt ? Marked : CodedMarked);
        EXPECT_NE(CodeWith(WriteFault("/plain", InPlaceWindowSize + 5, EIO), Encrypt), "");
        ASSERT_EQ(Journals().size(), 1u);
        const std::string Journal = ReadFile(Journals().front());
        EXPECT_EQ(Journal.find("PLAIN-TEXT-MARKER"), std::string::npos);
        EXPECT_EQ(Journal.find(PassPhrase), std::string::npos);
        Code(!Encrypt, File()); // undo
        EXPECT_TRUE(ReadFile(File()) == (Encrypt ? Marked : CodedMarked));
    }
}

TEST_F(InPlaceCoding, AnotherCoderOfTheFileIsRefusedAtOnce) {
    // An open file description lock, as another process would hold it.
    TFileStream Holder(File(), TFileStream::OpenMode::ReadWrite);
    Holder.Lock(true);
    for (const std::string& Dest : {std::string(), Dir.File("copy")}) {
        try {
            Code(true, File(), Dest);
            FAIL() << "coded a file another coder holds";
        } catch (const EFileBusy& Failure) {
            EXPECT_EQ(std::string(Failure.what()), File() + " is being coded by another process");
        }
    }
    EXPECT_TRUE(ReadFile(File()) == Plain());
    EXPECT_EQ(Entries(), std::vector<std::string>{"plain"});
    EXPECT_TRUE(Journals().empty());
}

TEST_F(InPlaceCoding, AnExistingDestinationHeldByAnotherCoderIsLeftAlone) {
    WriteFile(Dir.File("copy"), "someone else's");
    TFileStream Holder(Dir.File("copy"), TFileStream::OpenMode::ReadWrite);
    Holder.Lock(true);
    EXPECT_THROW(Code(true, File(), Dir.File("copy")), EFileBusy);
    EXPECT_EQ(ReadFile(Dir.File("copy")), "someone else's");
}

// Appends to the file once coding has passed the given byte, as another
// program writing to it would.
TProgressEvent GrowAfter(const std::string& Path, int64_t After) {
    TProgressEvent Event;
    Event.Routine = [Path, After, Done = false](TProtection&, int64_t Current, int64_t) mutable {
        if (Done || Current < After) return;
        Done = true;
        std::FILE* F = std::fopen(Path.c_str(), "ab");
        std::fputs("appended", F);
        std::fclose(F);
    };
    return Event;
}

TEST_F(InPlaceCoding, ASourceThatGrowsWhileCodedToANewNameGivesNoDestination) {
    TCipherManager Manager;
    Manager.InitKey(PassPhrase);
    Manager.OnProgress = GrowAfter(File(), 4096);
    try {
        Manager.EncryptFile(File(), Dir.File("copy"));
        FAIL() << "no failure";
    } catch (const EFileError& Failure) {
        EXPECT_EQ(std::string(Failure.what()),
                  File() + " changed while it was coded (its size or modification time is not "
                           "what it was); nothing was written.");
    }
    EXPECT_EQ(Entries(), std::vector<std::string>{"plain"});
}

TEST_F(InPlaceCoding, AFileThatGrowsWhileCodedInPlaceCanBeUndone) {
    TCipherManager Manager;
    Manager.InitKey(PassPhrase);
    // In the third window: the first is on the disk by then.
    Manager.OnProgress = GrowAfter(File(), 2 * InPlaceWindowSize + 4096);
    try {
        Manager.EncryptFile(File(), "");
        FAIL() << "no failure";
    } catch (const EFileError& Failure) {
        const std::string Message = Failure.what();
        EXPECT_NE(Message.find("changed while it was coded"), std::string::npos) << Message;
        EXPECT_NE(Message.find("is partly coded"), std::string::npos) << Message;
    }
    Code(false, File()); // undo: the coded windows go back; what was appended stays
    EXPECT_TRUE(ReadFile(File()) == Plain() + "appended");
    EXPECT_TRUE(Journals().empty());
}

TEST_F(InPlaceCoding, NewDestinationsAppearWholeOrNotAtAll) {
    const TFault Faults[] = {
        WriteFault(Dir.Path() + "/#", 1048576, EIO),
        WriteFault(Dir.Path() + "/#", 3, ENOSPC),
        SyncFault(Dir.Path() + "/#", 1, EIO),
    };
    WriteFile(Dir.File("old"), "kept");
    for (const TFault& Fault : Faults) {
        for (const char* Dest : {"copy", "old"}) {
            const std::string Message = CodeWith(Fault, true, Dir.File(Dest));
            EXPECT_NE(Message.find("Cannot write file " + Dir.File(Dest)), std::string::npos)
                << Message;
        }
        EXPECT_EQ(Entries(), (std::vector<std::string>{"old", "plain"}));
        EXPECT_EQ(ReadFile(Dir.File("old")), "kept");
    }
    // Without leave to replace, a name another writer took stays theirs.
    EXPECT_THROW(Code(true, File(), Dir.File("old"), PassPhrase, false), EFileExists);
    EXPECT_EQ(ReadFile(Dir.File("old")), "kept");
}

TEST_F(InPlaceCoding, ADestinationNameOfFullLengthAndOneThroughALinkWork) {
    const std::string Long(255, 'n');
    Code(true, File(), Dir.File(Long));
    EXPECT_TRUE(ReadFile(Dir.File(Long)) == Coded());

    std::filesystem::create_directory(Dir.File("sub"));
    std::filesystem::create_symlink("sub/target", Dir.File("link"));
    Code(true, File(), Dir.File("link"));
    EXPECT_TRUE(std::filesystem::is_symlink(Dir.File("link")));
    EXPECT_TRUE(ReadFile(Dir.File("sub/target")) == Coded());
    EXPECT_EQ(Entries(), (std::vector<std::string>{"link", Long, "plain", "sub"}));
}

} // namespace
} // namespace quorvath
