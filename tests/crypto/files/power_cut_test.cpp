// In-place coding on a disk of its own (an ext4 image mounted through a loop
// device; root only, skipped elsewhere): the disk back under another device
// number after a kill, and power cuts (the image copied as the disk held it
// at a moment the coder was stopped, mounted anew) finished from there, from
// another state folder. Every file ends byte for byte as if nothing had
// happened.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "crypto/files/file_io.h"
#include "crypto/files/journal_place.h"
#include "crypto/managers/cipher_manager.h"
#include "support/test_support.h"

namespace quorvath {
namespace {

using test::ReadFile;
using test::WriteFile;

constexpr const char* PassPhrase = "the lights went out";

bool Shell(const std::string& Command) {
    return std::system((Command + " >/dev/null 2>&1").c_str()) == 0;
}

// An ext4 image mounted through a loop device, and copies of it mounted
// beside it (each under a device number of its own).
class LoopDisks {
  public:
    explicit LoopDisks(const test::TempDir& Dir) : Dir(Dir) {}
    ~LoopDisks() {
        for (auto It = Mounted.rbegin(); It != Mounted.rend(); ++It)
            Shell("umount " + *It);
    }

    // Makes and mounts the image; false where this machine cannot.
    bool Make() {
        if (::geteuid() != 0) return false;
        const std::string Image = Dir.File("disk.img");
        return Shell("truncate -s 96M " + Image) && Shell("mkfs.ext4 -q -F " + Image) &&
               Mount(Image, "disk");
    }
    std::string Path(const std::string& Name) const { return Dir.File("disk/" + Name); }
    // The image as the disk holds it now, mounted at Name.
    bool MountCopy(const std::string& Name) {
        const std::string Copy = Dir.File(Name + ".img");
        return Shell("cp --sparse=always " + Dir.File("disk.img") + " " + Copy) &&
               Mount(Copy, Name);
    }
    void Unmount(const std::string& Name) {
        Shell("umount " + Dir.File(Name));
        std::erase(Mounted, Dir.File(Name));
    }

  private:
    bool Mount(const std::string& Image, const std::string& Name) {
        std::filesystem::create_directory(Dir.File(Name));
        if (!Shell("mount -o loop " + Image + " " + Dir.File(Name))) return false;
        Mounted.push_back(Dir.File(Name));
        return true;
    }
    const test::TempDir& Dir;
    std::vector<std::string> Mounted;
};

uint64_t DeviceOf(const std::string& Path) {
    struct stat Info {};
    return ::stat(Path.c_str(), &Info) == 0 ? Info.st_dev : 0;
}

class DiskOfItsOwn : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!Disks.Make()) GTEST_SKIP() << "no loop-mounted disk here (needs root and mount)";
        Plain = test::RandomBytes(Random, 3 * InPlaceWindowSize + 4321);
        WriteFile(Dir.File("reference"), Plain);
        TCipherManager Manager;
        Manager.InitKey(PassPhrase);
        Manager.EncryptFile(Dir.File("reference"), "");
        Coded = ReadFile(Dir.File("reference"));
    }

    // Codes the file on the disk in place in a child that the fault stops
    // (or kills); the child, stopped or dead.
    pid_t Interrupt(const file_io::TFault& Fault, bool Encrypt, const std::string& File = "file") {
        const pid_t Child = ::fork();
        if (Child == 0) {
            file_io::ArmFault(Fault);
            try {
                TCipherManager Manager;
                Manager.InitKey(PassPhrase);
                if (Encrypt)
                    Manager.EncryptFile(Disks.Path(File), "");
                else
                    Manager.DecryptFile(Disks.Path(File), "");
            } catch (...) {
            }
            ::_exit(0);
        }
        int Status = 0;
        ::waitpid(Child, &Status, WUNTRACED);
        // A place past the end of the work is never met: the child ends.
        EXPECT_TRUE(WIFSTOPPED(Status) || WIFSIGNALED(Status) ||
                    (WIFEXITED(Status) && WEXITSTATUS(Status) == 0))
            << Status;
        return WIFSTOPPED(Status) ? Child : -1;
    }
    // Finishes (or undoes) the coding of File from another state folder.
    void PutRight(const std::string& File, bool Encrypt, bool Finish) {
        test::StateHome Elsewhere(Dir.File("elsewhere-" + std::to_string(++Homes)));
        TCipherManager Manager;
        Manager.InitKey(PassPhrase);
        if (Encrypt == Finish)
            Manager.EncryptFile(File, "");
        else
            Manager.DecryptFile(File, "");
    }

    test::TempDir Dir;
    test::StateHome State{Dir.File("state")};
    LoopDisks Disks{Dir};
    std::mt19937_64 Random{2026};
    std::string Plain, Coded;
    int Homes = 0;
};

// Killed in the middle; the disk comes back under another device number
// (another loop, USB or dm minor): the journal is found beside the file.
TEST_F(DiskOfItsOwn, TheDiskUnderAnotherDeviceNumberIsFinishedOrUndone) {
    for (const bool Finish : {true, false}) {
        SCOPED_TRACE(Finish ? "finished" : "undone");
        // A file of its own each time: the journal of the one before stays
        // on the first disk, whose copy was put right.
        const std::string File = Finish ? "finished" : "undone";
        WriteFile(Disks.Path(File), Plain);
        file_io::TFault Fault;
        Fault.PathPart = Disks.Path(File);
        Fault.AfterBytes = InPlaceWindowSize + 12345;
        Fault.Effect = file_io::TFaultEffect::Kill;
        Interrupt(Fault, true, File);
        ASSERT_TRUE(Shell("sync -f " + Disks.Path(File)));
        const std::string Name = "again-" + File;
        ASSERT_TRUE(Disks.MountCopy(Name));
        const std::string Moved = Dir.File(Name + "/" + File);
        ASSERT_NE(DeviceOf(Moved), DeviceOf(Disks.Path(File)));
        PutRight(Moved, true, Finish);
        EXPECT_TRUE(ReadFile(Moved) == (Finish ? Coded : Plain));
        EXPECT_TRUE(journal_place::List({Moved}).empty());
        Disks.Unmount(Name);
    }
}

class SlowPowerCut : public DiskOfItsOwn {};

// The coder stopped at a random write or sync, the image copied as the disk
// held it then (what a power cut leaves), mounted anew, the work finished
// or undone from another state folder.
TEST_F(SlowPowerCut, EveryTrialEndsByteForByte) {
    int Interrupted = 0;
    const int Trials = 24;
    for (int Trial = 0; Trial < Trials; ++Trial) {
        SCOPED_TRACE("trial " + std::to_string(Trial));
        const bool Encrypt = Trial % 2 == 0;
        const bool Finish = Trial / 2 % 2 == 0;
        // The trial before was put right on its copy; its journal, if it
        // left one, is still on this disk.
        std::filesystem::remove(Disks.Path(".file.quorvath-journal"));
        WriteFile(Disks.Path("file"), Encrypt ? Plain : Coded);
        ASSERT_TRUE(Shell("sync -f " + Disks.Path("file")));
        file_io::TFault Fault;
        Fault.Effect = file_io::TFaultEffect::Stop;
        if (Random() % 2) {
            Fault.Kind = file_io::TFaultKind::Write;
            Fault.PathPart = Disks.Path("");
            Fault.AfterBytes = static_cast<int64_t>(Random() % (7 * InPlaceWindowSize));
        } else {
            Fault.Kind = file_io::TFaultKind::Sync;
            Fault.PathPart = Disks.Path("");
            Fault.SyncCall = 1 + static_cast<int>(Random() % 10);
        }
        const pid_t Child = Interrupt(Fault, Encrypt);
        const std::string Name = "cut-" + std::to_string(Trial);
        const bool Copied = Disks.MountCopy(Name);
        if (Child > 0) {
            ::kill(Child, SIGKILL);
            ::waitpid(Child, nullptr, 0);
        }
        ASSERT_TRUE(Copied);
        const std::string Moved = Dir.File(Name + "/file");
        const std::string Before = ReadFile(Moved);
        const std::string From = Encrypt ? Plain : Coded, To = Encrypt ? Coded : Plain;
        if (journal_place::List({Dir.File(Name)}).empty()) {
            // Cut before the first record or after the last: nothing mixed.
            EXPECT_TRUE(Before == From || Before == To) << "mixed, and no journal";
        } else {
            ++Interrupted;
            PutRight(Moved, Encrypt, Finish);
            EXPECT_TRUE(ReadFile(Moved) == (Finish ? To : From)) << (Before == From ? "untouched"
                                                                     : Before == To ? "done"
                                                                                    : "mixed")
                                                                 << " before";
        }
        EXPECT_TRUE(journal_place::List({Dir.File(Name)}).empty());
        Disks.Unmount(Name);
        std::filesystem::remove(Dir.File(Name + ".img"));
    }
    RecordProperty("trials", Trials);
    RecordProperty("interrupted_with_journal", Interrupted);
}

} // namespace
} // namespace quorvath
