// The file search on a real tree: pattern, subfolders, contents, size
// limits, names beginning with '.', links to folders, refusals, stop.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

#include "select/file_search.h"
#include "support/test_support.h"
#include "ui_test_support.h"

namespace quorvath {
namespace {

using namespace test;

class FileSearchTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(Dir.File("sub/deeper"));
        std::filesystem::create_directories(Dir.File(".hidden"));
        WriteFile(Dir.File("a.txt"), "alpha NEEDLE here");
        WriteFile(Dir.File("b.TXT"), std::string(2048, 'b'));
        WriteFile(Dir.File("c.doc"), "no match");
        WriteFile(Dir.File("README"), std::string(100, 'r'));
        WriteFile(Dir.File(".dotfile.txt"), "needle");
        WriteFile(Dir.File("sub/d.txt"), std::string(5000, 'd') + "needle");
        WriteFile(Dir.File("sub/deeper/e.txt"), "");
        WriteFile(Dir.File(".hidden/f.txt"), "needle");
        // A link back up would loop for ever if it were followed.
        std::filesystem::create_directory_symlink(Dir.Path(), Dir.File("sub/loop"));
    }

    // Runs a search to its end; the found files relative to the tree.
    std::set<std::string> Run(const QString& Pattern, bool Subfolders, qint64 Min = 0,
                              qint64 Max = 0, const QString& Containing = {}) {
        FileSearch Search;
        std::set<std::string> Found;
        int Completes = 0;
        QObject::connect(&Search, &FileSearch::Found,
                         [&](const QString& Folder, const FoundFileInfo& Info) {
                             const std::string Full = (Folder + '/' + Info.Name).toStdString();
                             EXPECT_EQ(QFileInfo(Folder + '/' + Info.Name).size(), Info.Size);
                             Found.insert(Full.substr(Dir.Path().size() + 1));
                         });
        QObject::connect(&Search, &FileSearch::Complete, [&] { ++Completes; });
        Search.SetFilename(Pattern);
        Search.SetLocation(QString::fromStdString(Dir.Path()) + '/');
        Search.SetSubfolders(Subfolders);
        Search.SetSizeMin(Min);
        Search.SetSizeMax(Max);
        Search.SetContaining(Containing);
        Search.Start();
        EXPECT_TRUE(WaitUntil([&] { return Completes > 0; }));
        Pump(20);
        EXPECT_EQ(Completes, 1);
        EXPECT_FALSE(Search.IsRunning());
        return Found;
    }

    TempDir Dir;
};

TEST_F(FileSearchTest, FindsByPatternSubfoldersContentsAndSize) {
    using Set = std::set<std::string>;
    const struct {
        const char* What;
        QString Pattern;
        bool Subfolders;
        qint64 Min, Max;
        QString Containing;
        Set Expected;
    } Cases[] = {
        {"every file, this folder",
         "*.*",
         false,
         0,
         0,
         {},
         Set{"a.txt", "b.TXT", "c.doc", "README"}},
        {"every file, all folders",
         "*.*",
         true,
         0,
         0,
         {},
         Set{"a.txt", "b.TXT", "c.doc", "README", "sub/d.txt", "sub/deeper/e.txt"}},
        {"pattern, letter case ignored",
         "*.txt",
         true,
         0,
         0,
         {},
         Set{"a.txt", "b.TXT", "sub/d.txt", "sub/deeper/e.txt"}},
        {"pattern without a dot", "readme", false, 0, 0, {}, Set{"README"}},
        {"contents, letter case ignored", "*.*", true, 0, 0, "needle", Set{"a.txt", "sub/d.txt"}},
        {"minimum size", "*.*", true, 2048, 0, {}, Set{"b.TXT", "sub/d.txt"}},
        {"maximum size",
         "*.*",
         true,
         0,
         100,
         {},
         Set{"a.txt", "c.doc", "README", "sub/deeper/e.txt"}},
        {"both limits, inclusive", "*.*", true, 100, 2048, {}, Set{"b.TXT", "README"}},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(Run(C.Pattern, C.Subfolders, C.Min, C.Max, C.Containing), C.Expected) << C.What;
}

TEST_F(FileSearchTest, ContentsAreFoundAcrossPiecesOfTheScan) {
    // The scan reads 64 KiB at a time; put the text across that border.
    std::string Big(64 * 1024 - 3, 'x');
    Big += "NeEdLe";
    Big += std::string(1000, 'y');
    WriteFile(Dir.File("big.bin"), Big);
    EXPECT_EQ(Run("big.bin", false, 0, 0, "needle"), std::set<std::string>{"big.bin"});
}

// Letter case is ignored for every letter, in UTF-8 files and in the old
// program's Windows-1252 files, also where a character lies across two
// pieces of the scan.
TEST_F(FileSearchTest, ContentsAreFoundWhateverTheCaseAndEncoding) {
    std::string Across(64 * 1024 - 1, 'x');
    Across += "M\xC3\x9CLLER"; // its 'Ü' starts in the last byte of the first piece
    const struct {
        const char* Name;
        std::string Bytes;
    } Files[] = {
        {"utf8.txt", "Herr M\xC3\x9CLLER, Stra\xC3\x9F"
                     "e 5"},
        {"ansi.txt", "Herr M\xDCLLER, Stra\xDF"
                     "e 5"},
        {"across.txt", Across},
        {"other.txt", "Herr Muller"},
    };
    std::filesystem::create_directories(Dir.File("texts"));
    for (const auto& F : Files)
        WriteFile(Dir.File(std::string("texts/") + F.Name), F.Bytes);
    FileSearch Search;
    std::set<std::string> Found;
    bool Done = false;
    QObject::connect(&Search, &FileSearch::Found, [&](const QString&, const FoundFileInfo& Info) {
        Found.insert(Info.Name.toStdString());
    });
    QObject::connect(&Search, &FileSearch::Complete, [&] { Done = true; });
    Search.SetLocation(QString::fromStdString(Dir.File("texts")));
    Search.SetContaining(QStringLiteral("müller"));
    Search.Start();
    ASSERT_TRUE(WaitUntil([&] { return Done; }));
    EXPECT_EQ(Found, (std::set<std::string>{"utf8.txt", "ansi.txt", "across.txt"}));
}

// A folder that is not there is refused with the system's reason.
TEST_F(FileSearchTest, RefusesAFolderThatIsNotThere) {
    FileSearch Search;
    const QString Missing = QString::fromStdString(Dir.File("missing"));
    try {
        Search.SetLocation(QString::fromStdString(Dir.Path()) + ';' + Missing);
        ADD_FAILURE() << "not refused";
    } catch (const FileSearchRefusal& Refusal) {
        EXPECT_EQ(QString::fromUtf8(Refusal.what()),
                  QStringLiteral("Cannot open folder ") + Missing +
                      QStringLiteral(": No such file or directory"));
    }
}

TEST_F(FileSearchTest, SeveralFoldersSeparatedBySemicolons) {
    FileSearch Search;
    QStringList Folders;
    bool Done = false;
    QObject::connect(&Search, &FileSearch::Found,
                     [&](const QString& Folder, const FoundFileInfo&) { Folders << Folder; });
    QObject::connect(&Search, &FileSearch::Complete, [&] { Done = true; });
    Search.SetFilename("*.txt");
    Search.SetLocation(QString::fromStdString(Dir.File("sub/deeper") + ";" + Dir.File("sub")));
    Search.Start();
    ASSERT_TRUE(WaitUntil([&] { return Done; }));
    const QString Deeper = QString::fromStdString(Dir.File("sub/deeper"));
    const QString Sub = QString::fromStdString(Dir.File("sub"));
    EXPECT_EQ(Folders, (QStringList{Deeper, Sub})); // in the given order
}

TEST_F(FileSearchTest, UnreadableFoldersArePassedOver) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
    std::filesystem::create_directories(Dir.File("closed"));
    WriteFile(Dir.File("closed/x.txt"), "x");
    std::filesystem::permissions(Dir.File("closed"), std::filesystem::perms::none);
    const auto Found = Run("x.txt", true);
    std::filesystem::permissions(Dir.File("closed"), std::filesystem::perms::owner_all);
    EXPECT_TRUE(Found.empty());
}

TEST_F(FileSearchTest, RefusesAFolderInThePatternAndWildcardsInTheFolder) {
    FileSearch Search;
    EXPECT_THROW(Search.SetFilename("sub/*.txt"), FileSearchRefusal);
    EXPECT_EQ(Search.Filename(), QStringLiteral("*.*"));
    EXPECT_THROW(Search.SetLocation("/tmp/*"), FileSearchRefusal);
    EXPECT_THROW(Search.SetLocation("/tm?"), FileSearchRefusal);
    EXPECT_NO_THROW(Search.SetLocation("/tmp;/var"));
}

// A search through a large file stops promptly when asked: Stop returns
// once the thread has ended, and Complete still comes, once.
// The file is far too long to be scanned within the test's time: Stop
// returns only if the scan heeds it.
TEST_F(FileSearchTest, StopEndsARunningSearchPromptly) {
    const std::string Big = Dir.File("sub/huge.bin");
    { std::ofstream(Big).close(); }
    std::filesystem::resize_file(Big, int64_t(1) << 40); // sparse: a TiB of zeros to scan
    FileSearch Search;
    int Completes = 0;
    QObject::connect(&Search, &FileSearch::Complete, [&] { ++Completes; });
    Search.SetFilename("huge.bin");
    Search.SetLocation(QString::fromStdString(Dir.Path()));
    Search.SetSubfolders(true);
    Search.SetContaining("never there");
    Search.Start();
    Pump(100);
    ASSERT_TRUE(Search.IsRunning());
    Search.Stop();
    EXPECT_FALSE(Search.IsRunning());
    EXPECT_TRUE(WaitUntil([&] { return Completes == 1; }));
    Pump(50);
    EXPECT_EQ(Completes, 1);
}

} // namespace
} // namespace quorvath
