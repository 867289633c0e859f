// -r: a folder stands for the regular files of its tree, for encrypt,
// decrypt and hash: name order, the suffix rules, links, loops, other kinds.
#include <sys/stat.h>

#include "cli/cli_fixture.h"

namespace quorvath::test {
namespace {

// The line end belongs to what is sent on descriptor 3, not to the phrase: LibraryEncrypt below is
// given the same words without it.
const std::string kPassLine = "correct horse\n";

class TreeCli : public CliTest {
  protected:
    // docs/ with files in an order readdir does not give, one that already
    // carries the suffix, a subfolder, a FIFO and a link to a file outside.
    void MakeTree() {
        // create_directory makes one level only, so docs has to come before docs/sub.
        for (const char* Folder : {"docs", "docs/sub", "outside"})
            std::filesystem::create_directory(Path(Folder));
        for (const char* File :
             {"docs/z.txt", "docs/a.txt", "docs/sub/m", "docs/old_enc.txt", "outside/o.txt"})
            Write(File, RandomText(Random, 1000 + Random() % 70000));
        ::mkfifo(Path("docs/fifo").c_str(), 0600);
        // A relative link target is resolved from the folder that holds the link, hence the "..":
        // from docs/ it leads to outside/o.txt.
        std::filesystem::create_symlink("../outside/o.txt", Path("docs/link.txt"));
    }
    CliResult Code(std::vector<std::string> Args) const {
        // The options go in right after the command word, so Args has to begin with one: encrypt
        // docs becomes encrypt --passphrase-fd 3 docs. Args is a copy, and the caller's list stays
        // as it was.
        Args.insert(Args.begin() + 1, {"--passphrase-fd", "3"});
        return RunWithFd3(Args, kPassLine);
    }
};

TEST_F(TreeCli, EncryptAndDecryptATreeByTheSuffixInNameOrder) {
    MakeTree();
    const std::string Old = Read("docs/old_enc.txt");
    const std::string Plain[] = {Read("docs/a.txt"), Read("docs/sub/m"), Read("docs/z.txt")};
    // With two jobs the files may finish in another order, yet the report lines have to come in
    // name order, with the files of sub between a.txt and z.txt.
    const CliResult Encrypted = Code({"encrypt", "-r", "-j", "2", "docs"});
    EXPECT_EQ(Encrypted.Status, 0) << Encrypted.Err;
    EXPECT_EQ(Encrypted.Out, "encrypted docs/a.txt -> docs/a_enc.txt\n"
                             "encrypted docs/sub/m -> docs/sub/m_enc\n"
                             "encrypted docs/z.txt -> docs/z_enc.txt\n");
    // A FIFO is named but does not fail the run; opening it for reading could block until a writer
    // came. The link is passed over without a word.
    EXPECT_EQ(Encrypted.Err, "quorvath-cli: docs/fifo: not a regular file; passed over\n");
    EXPECT_EQ(Read("docs/old_enc.txt"), Old); // carries the suffix: passed over

    // With the plain files gone, decrypt can write their names again without --force.
    for (const char* File : {"docs/a.txt", "docs/sub/m", "docs/z.txt"})
        std::filesystem::remove(Path(File));
    std::filesystem::rename(Path("docs/old_enc.txt"), Path("old.txt")); // not ours to decrypt
    // The slash at the end of "docs/" must not be doubled in the names reported.
    const CliResult Decrypted = Code({"decrypt", "-r", "docs/"});
    EXPECT_EQ(Decrypted.Status, 0) << Decrypted.Err;
    EXPECT_EQ(Decrypted.Out, "decrypted docs/a_enc.txt -> docs/a.txt\n"
                             "decrypted docs/sub/m_enc -> docs/sub/m\n"
                             "decrypted docs/z_enc.txt -> docs/z.txt\n");
    EXPECT_EQ(Read("docs/a.txt"), Plain[0]);
    EXPECT_EQ(Read("docs/sub/m"), Plain[1]);
    EXPECT_EQ(Read("docs/z.txt"), Plain[2]);
}

TEST_F(TreeCli, InPlaceTakesEveryFileAndLinksOnlyWithFollow) {
    MakeTree();
    // Seen from docs/sub, ".." is docs itself, so following this link would walk the same tree
    // again without end.
    std::filesystem::create_symlink("..", Path("docs/sub/up"));
    const std::string Outside = Read("outside/o.txt");
    const std::string Old = Read("docs/old_enc.txt");
    const CliResult Encrypted = Code({"encrypt", "-r", "--in-place", "-q", "docs"});
    EXPECT_EQ(Encrypted.Status, 0) << Encrypted.Err;
    EXPECT_NE(Read("docs/old_enc.txt"), Old); // in place, every regular file
    // Without --follow the link is not taken, so the file it leads to keeps its bytes.
    EXPECT_EQ(Read("outside/o.txt"), Outside);
    const CliResult Decrypted = Code({"decrypt", "-r", "--in-place", "-q", "docs"});
    EXPECT_EQ(Decrypted.Status, 0) << Decrypted.Err;
    // decrypt in place goes by no suffix either: the same files are taken again, and old_enc.txt
    // is back to its first content.
    EXPECT_EQ(Read("docs/old_enc.txt"), Old);

    // Followed, the link's file is coded once and the loop named once.
    const CliResult Followed = Code({"encrypt", "-r", "--follow", "--in-place", "docs"});
    EXPECT_EQ(Followed.Status, 0) << Followed.Err;
    EXPECT_NE(Followed.Out.find("encrypted docs/link.txt in place"), std::string::npos)
        << Followed.Out;
    // The loop gets a line of its own but, like the FIFO, leaves the status at 0.
    EXPECT_EQ(Followed.Err, "quorvath-cli: docs/fifo: not a regular file; passed over\n"
                            "quorvath-cli: docs/sub/up: a link to a folder that holds it; not "
                            "followed\n");
    // Equal to one coding of the old content: a second pass over the file, by whatever path, would
    // give other bytes.
    EXPECT_TRUE(Read("outside/o.txt") == LibraryEncrypt(Outside, "correct horse"));

    const CliResult Back = Code({"decrypt", "-r", "--follow", "--in-place", "-q", "docs"});
    EXPECT_EQ(Back.Status, 0) << Back.Err;
    EXPECT_EQ(Read("outside/o.txt"), Outside);
}

TEST_F(TreeCli, HashOfATreeIsTheHashOfItsFilesNamedInOrder) {
    MakeTree();
    const CliResult Tree = Run({"hash", "-r", "-j", "2", "docs"});
    // The files are spelled out in the order the walk has to give. old_enc.txt is among them, as
    // the suffix means nothing to hash; the link and the FIFO are not.
    const CliResult Named =
        Run({"hash", "docs/a.txt", "docs/old_enc.txt", "docs/sub/m", "docs/z.txt"});
    EXPECT_EQ(Tree.Status, 0) << Tree.Err;
    EXPECT_EQ(Tree.Out, Named.Out);
    EXPECT_EQ(Tree.Err, "quorvath-cli: docs/fifo: not a regular file; passed over\n");
}

TEST_F(TreeCli, AFolderThatCannotBeListedFailsTheRunAndTheRestIsTaken) {
    MakeTree();
    const TooDeepFolders Deep(Path("docs/sub"));
    const CliResult Tree = Run({"hash", "-r", "docs"});
    // Unlike a FIFO, a folder that cannot be listed may hide files that should have been taken, so
    // the run counts as failed.
    EXPECT_EQ(Tree.Status, 1);
    EXPECT_NE(Tree.Err.find(": the folder cannot be listed: File name too long; nothing in it "
                            "was taken\n"),
              std::string::npos)
        << Tree.Err;
    // The failure costs only that folder: the other files are hashed and printed as if they had
    // been named one by one.
    EXPECT_EQ(Tree.Out,
              Run({"hash", "docs/a.txt", "docs/old_enc.txt", "docs/sub/m", "docs/z.txt"}).Out);
}

TEST_F(TreeCli, AFolderWithoutRAndOptionsThatCannotServeATreeAreRefused) {
    MakeTree();
    const CliResult Folder = Code({"encrypt", "docs"});
    // Without -r the folder is tried as a file and fails as one, with status 1. The option clashes
    // below are found in the command line itself and give 2.
    EXPECT_EQ(Folder.Status, 1);
    EXPECT_NE(Folder.Err.find("Is a directory"), std::string::npos) << Folder.Err;
    // A single -o cannot name the results of a whole tree, and --follow has no meaning without -r.
    for (const auto& Args : {std::vector<std::string>{"encrypt", "-r", "-o", "x", "docs"},
                             std::vector<std::string>{"encrypt", "--follow", "docs"}}) {
        const CliResult Refused = Code(Args);
        EXPECT_EQ(Refused.Status, 2) << Args[2];
        EXPECT_TRUE(IsOneFailureLine(Refused.Err));
    }
    // Checked after all three runs: none of them left a coded file or the destination x behind.
    EXPECT_FALSE(Exists("docs/a_enc.txt"));
    EXPECT_FALSE(Exists("x"));
}

} // namespace
} // namespace quorvath::test
