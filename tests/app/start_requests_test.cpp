// Files from outside the program: the command line, the hand-over from a
// later start over the local socket (in this process, and from the built
// program), and what the windows do with them.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QLocalSocket>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <random>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "app/batch_options_dialog.h"
#include "app/batch_run.h"
#include "app/main_window.h"
#include "app/program_windows.h"
#include "app/single_instance.h"
#include "app/start_arguments.h"
#include "app/start_requests.h"
#include "crypto/managers/cipher_manager.h"
#include "crypto/protection/text_encoding.h"
#include "select/file_list_dialog.h"
#include "support/test_support.h"
#include "ui_test_support.h"
#include "widgets/password_dialog.h"

// Readable failures: gtest finds these through the types' namespace.
void PrintTo(const QString& Text, std::ostream* Out) {
    *Out << '"' << Text.toStdString() << '"';
}
void PrintTo(const QStringList& List, std::ostream* Out) {
    *Out << '{' << List.join(QStringLiteral(", ")).toStdString() << '}';
}

namespace quorvath {

void PrintTo(const StartRequest& Request, std::ostream* Out) {
    *Out << "action " << static_cast<int>(Request.What) << ' ';
    ::PrintTo(Request.Paths, Out);
}

namespace {

using namespace test;
using Action = StartRequest::Action;

TEST(StartArgumentsTest, FilesAndActionsFromTheCommandLine) {
    const QString Work = QStringLiteral("/home/u/work");
    struct Case {
        QStringList Arguments;
        Action What;
        QStringList Paths;
    };
    const Case Cases[] = {
        {{}, Action::List, {}},
        {{"a.txt", "/abs/b", "sub/../c", "dir/"},
         Action::List,
         {"/home/u/work/a.txt", "/abs/b", "/home/u/work/c", "/home/u/work/dir"}},
        {{"-e", "x"}, Action::Encrypt, {"/home/u/work/x"}},
        {{"x", "--encrypt"}, Action::Encrypt, {"/home/u/work/x"}},
        {{"--decrypt"}, Action::Decrypt, {}},
        {{"-d", "--", "-e", "Ärger neu.txt"},
         Action::Decrypt,
         {"/home/u/work/-e", QString::fromUtf8("/home/u/work/Ärger neu.txt")}},
    };
    for (const Case& C : Cases) {
        const StartArguments Parsed =
            ParseStartArguments(QStringList{QStringLiteral("quorvath")} + C.Arguments, Work);
        SCOPED_TRACE(C.Arguments.join(' ').toStdString());
        EXPECT_FALSE(Parsed.ExitStatus);
        EXPECT_EQ(Parsed.Request.What, C.What);
        EXPECT_EQ(Parsed.Request.Paths, C.Paths);
    }
}

TEST(StartArgumentsTest, HelpVersionAndFaults) {
    const auto Parse = [](QStringList Arguments) {
        return ParseStartArguments(QStringList{QStringLiteral("/usr/bin/quorvath")} + Arguments,
                                   QStringLiteral("/"));
    };
    // Help wins over everything else on the line.
    for (const QStringList& Asking : {QStringList{"--help"}, QStringList{"-h", "--bogus"}}) {
        const StartArguments Help = Parse(Asking);
        EXPECT_EQ(Help.ExitStatus, 0);
        EXPECT_FALSE(Help.TextIsError);
        EXPECT_TRUE(Help.Text.startsWith(QStringLiteral("Usage: quorvath [options] [FILE...]")))
            << Help.Text.toStdString();
        for (const char* Part : {"--encrypt", "--decrypt", "--version", "FILE", "All in folder",
                                 "hands its files to the running program"})
            EXPECT_TRUE(Help.Text.contains(QLatin1String(Part))) << Part;
    }
    const StartArguments Version = Parse({"--version"});
    EXPECT_EQ(Version.ExitStatus, 0);
    EXPECT_EQ(Version.Text, QStringLiteral("Quorvath ") + QLatin1String(ProgramVersion) + '\n');

    const StartArguments Both = Parse({"-e", "--decrypt", "x"});
    EXPECT_EQ(Both.ExitStatus, 2);
    EXPECT_TRUE(Both.TextIsError);
    EXPECT_FALSE(Both.NeedsApplication);
    EXPECT_EQ(
        Both.Text,
        QStringLiteral("quorvath: --encrypt and --decrypt exclude each other (see --help)\n"));
    // Possibly one of Qt's options: main() asks again once Qt has taken its own.
    const StartArguments Unknown = Parse({"-platform", "offscreen", "x"});
    EXPECT_EQ(Unknown.ExitStatus, 2);
    EXPECT_TRUE(Unknown.NeedsApplication);
}

// Every option --help lists heads a description of its own in the man
// page's source, a line such as "*-e*, *--encrypt*".
TEST(StartArgumentsTest, TheManPageDescribesEveryOption) {
    const QString Help =
        ParseStartArguments({QStringLiteral("quorvath"), QStringLiteral("--help")}, QString()).Text;
    const std::filesystem::path Source =
        std::filesystem::path(QUORVATH_SOURCE_DIR) / "packaging" / "man" / "quorvath.1.scd";
    const QStringList Terms = Q(ReadFile(Source.string()))
                                  .split(QLatin1Char('\n'))
                                  .filter(QRegularExpression(QStringLiteral("^\\*-")));
    const QString Described = Terms.join(QLatin1Char('\n'));
    QStringList Options;
    bool InOptions = false;
    for (const QString& Line : Help.split(QLatin1Char('\n'))) {
        if (!Line.startsWith(QLatin1Char(' '))) InOptions = Line == QStringLiteral("Options:");
        if (!InOptions || !Line.startsWith(QStringLiteral("  -"))) continue;
        for (const QString& Name :
             Line.trimmed().section(QStringLiteral("  "), 0, 0).split(QStringLiteral(", ")))
            Options << Name;
    }
    EXPECT_GE(Options.size(), 5) << Help.toStdString();
    for (const QString& Option : Options)
        EXPECT_TRUE(Described.contains(QLatin1Char('*') + Option + QLatin1Char('*')))
            << Option.toStdString() << " has no description in quorvath.1.scd";
}

TEST(StartArgumentsTest, RequestsTravelWholeAndNothingElseIsTaken) {
    for (const StartRequest& Request :
         {StartRequest{}, StartRequest{Action::Encrypt, {"/a", "/b c/d"}},
          StartRequest{Action::Decrypt, {QString::fromUtf8("/line\nbreak/Ä\\"), "/"}}}) {
        const std::optional<StartRequest> Back = DecodeStartRequest(EncodeStartRequest(Request));
        ASSERT_TRUE(Back);
        EXPECT_EQ(*Back, Request);
    }
    const QByteArray Good = EncodeStartRequest({Action::Encrypt, {"/a"}});
    QByteArray BadAction = Good;
    BadAction[4] = 3;
    QByteArray WrongMagic = Good;
    WrongMagic[0] = 'X';
    const QByteArray Refused[] = {
        QByteArray(), Good.left(Good.size() - 1),
        Good + '\0',  BadAction,
        WrongMagic,   EncodeStartRequest({Action::List, {"relative/path"}}),
    };
    for (const QByteArray& Bytes : Refused)
        EXPECT_FALSE(DecodeStartRequest(Bytes)) << Bytes.toHex().toStdString();
}

// A socket file that no one listens on, as a program killed outright leaves.
void LeaveStaleSocket(const QString& Name) {
    const int Fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un Address{};
    Address.sun_family = AF_UNIX;
    const QByteArray Path = QFile::encodeName(Name);
    ASSERT_LT(static_cast<size_t>(Path.size()), sizeof Address.sun_path);
    std::memcpy(Address.sun_path, Path.constData(), static_cast<size_t>(Path.size()));
    ASSERT_EQ(::bind(Fd, reinterpret_cast<sockaddr*>(&Address), sizeof Address), 0);
    ::close(Fd);
}

class SingleInstanceTest : public ::testing::Test {
  protected:
    // A later start's Claim, on a thread of its own: it blocks until the
    // first answers, which needs this thread's event loop.
    SingleInstance::Role ClaimFromAnotherStart(const StartRequest& Request) {
        std::atomic<bool> Done = false;
        SingleInstance::Role Role = SingleInstance::Role::Alone;
        std::thread Later([&] {
            SingleInstance Second(Name);
            Role = Second.Claim(Request);
            Done = true;
        });
        WaitUntil([&] { return Done.load(); });
        Later.join();
        return Role;
    }

    // The requests First receives, in order.
    void Collect(SingleInstance& First) {
        QObject::connect(&First, &SingleInstance::Received,
                         [this](const StartRequest& Request) { Received.push_back(Request); });
    }

    TempDir Runtime;
    const QString Name = SingleInstance::ServerNameIn(Q(Runtime.Path()));
    std::vector<StartRequest> Received;
};

TEST_F(SingleInstanceTest, TheSocketLivesOnlyInAFolderClosedToOthers) {
    EXPECT_EQ(Name, Q(Runtime.Path()) + QStringLiteral("/quorvath.socket"));
    ASSERT_EQ(::chmod(Runtime.Path().c_str(), 0750), 0);
    EXPECT_EQ(SingleInstance::ServerNameIn(Q(Runtime.Path())), QString());
    ASSERT_EQ(::chmod(Runtime.Path().c_str(), 0700), 0);
    EXPECT_EQ(SingleInstance::ServerNameIn(Q(Runtime.File("missing"))), QString());
    EXPECT_EQ(SingleInstance::ServerNameIn(QString()), QString());
    // Without a name every start runs on its own.
    SingleInstance Nameless{QString()};
    EXPECT_EQ(Nameless.Claim({}), SingleInstance::Role::Alone);

    SingleInstance First(Name);
    ASSERT_EQ(First.Claim({}), SingleInstance::Role::Listening);
    struct stat Info {};
    ASSERT_EQ(::stat(QFile::encodeName(Name).constData(), &Info), 0);
    EXPECT_TRUE(S_ISSOCK(Info.st_mode));
    EXPECT_EQ(Info.st_mode & 077, 0u) << std::oct << Info.st_mode;
}

TEST_F(SingleInstanceTest, ALaterStartHandsItsRequestToTheFirst) {
    SingleInstance First(Name);
    ASSERT_EQ(First.Claim({}), SingleInstance::Role::Listening);
    Collect(First);

    const StartRequest Request{Action::Encrypt, {"/x/a", "/x/b"}};
    EXPECT_EQ(ClaimFromAnotherStart(Request), SingleInstance::Role::Handed);
    EXPECT_EQ(ClaimFromAnotherStart({}), SingleInstance::Role::Handed);
    ASSERT_TRUE(WaitUntil([&] { return Received.size() == 2; }));
    EXPECT_EQ(Received[0], Request);
    EXPECT_EQ(Received[1], StartRequest());
}

TEST_F(SingleInstanceTest, ANewStartTakesOverFromOneThatEnded) {
    {
        SingleInstance Ended(Name);
        ASSERT_EQ(Ended.Claim({}), SingleInstance::Role::Listening);
    }
    // One killed outright leaves its socket behind.
    ASSERT_FALSE(QFile::exists(Name));
    LeaveStaleSocket(Name);
    SingleInstance Next(Name);
    EXPECT_EQ(Next.Claim({}), SingleInstance::Role::Listening);
    EXPECT_EQ(ClaimFromAnotherStart({}), SingleInstance::Role::Handed);
}

// Whatever reaches the socket, the running program stays up and takes the
// next real request.
TEST_F(SingleInstanceTest, GarbageOnTheSocketIsDropped) {
    SingleInstance First(Name);
    ASSERT_EQ(First.Claim({}), SingleInstance::Role::Listening);
    Collect(First);

    const QByteArray Payload = EncodeStartRequest({Action::List, {"relative"}});
    QByteArray Refused;
    QDataStream(&Refused, QIODevice::WriteOnly) << static_cast<quint32>(Payload.size());
    Refused += Payload;
    const QByteArray Sent[] = {
        QByteArray("\xff\xff\xff\xff", 4), // a length far beyond any request
        Refused,
        QByteArray("\0\0\0\x05junk!", 9),
    };
    for (const QByteArray& Bytes : Sent) {
        std::atomic<bool> Closed = false, Done = false;
        std::thread Client([&] {
            QLocalSocket Socket;
            Socket.connectToServer(Name);
            if (Socket.waitForConnected(60000)) {
                Socket.write(Bytes);
                Socket.waitForBytesWritten(60000);
                // The first closes the connection without an answer.
                Closed = Socket.waitForDisconnected(60000) && Socket.bytesAvailable() == 0;
            }
            Done = true;
        });
        WaitUntil([&] { return Done.load(); });
        Client.join();
        EXPECT_TRUE(Closed) << Bytes.toHex().toStdString();
    }
    EXPECT_TRUE(Received.empty());
    EXPECT_EQ(ClaimFromAnotherStart({Action::List, {"/ok"}}), SingleInstance::Role::Handed);
    EXPECT_TRUE(WaitUntil([&] { return Received.size() == 1; }));
}

struct ProgramRun {
    int Status = -1;
    std::string Out, Err;
};

// The built program on the offscreen platform, with RuntimeFolder as its
// $XDG_RUNTIME_DIR; the events of this thread go on meanwhile.
ProgramRun RunProgram(const QStringList& Arguments, const QString& RuntimeFolder,
                      const QString& WorkFolder = QDir::tempPath()) {
    const QString Program = QCoreApplication::applicationDirPath() + QStringLiteral("/quorvath");
    EXPECT_TRUE(QFileInfo(Program).isExecutable()) << Program.toStdString();
    QProcess Run;
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    Environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), RuntimeFolder);
    Environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    Run.setProcessEnvironment(Environment);
    Run.setWorkingDirectory(WorkFolder);
    Run.start(Program, Arguments);
    if (!Run.waitForStarted(120000) ||
        !WaitUntil([&] { return Run.state() == QProcess::NotRunning; }, 120000)) {
        Run.kill();
        Run.waitForFinished();
        ADD_FAILURE() << "quorvath " << Arguments.join(' ').toStdString() << " did not end";
        return {};
    }
    return {Run.exitStatus() == QProcess::NormalExit ? Run.exitCode() : -1,
            Run.readAllStandardOutput().toStdString(), Run.readAllStandardError().toStdString()};
}

// The built program as the later start: it hands its files over, made
// absolute against its own working folder, and ends at once.
TEST_F(SingleInstanceTest, TheBuiltProgramHandsOverAndEnds) {
    SingleInstance First(Name);
    ASSERT_EQ(First.Claim({}), SingleInstance::Role::Listening);
    Collect(First);

    TempDir Work;
    const ProgramRun Later = RunProgram(
        {QStringLiteral("--decrypt"), QStringLiteral("a_enc.txt"), QStringLiteral("/elsewhere/b")},
        Q(Runtime.Path()), Q(Work.Path()));
    EXPECT_EQ(Later.Status, 0) << Later.Err;
    ASSERT_TRUE(WaitUntil([&] { return Received.size() == 1; }));
    EXPECT_EQ(Received[0],
              (StartRequest{Action::Decrypt, {Q(Work.File("a_enc.txt")), "/elsewhere/b"}}));
}

// What the built program answers and ends with, without a window.
TEST_F(SingleInstanceTest, TheBuiltProgramAnswersItsCommandLine) {
    struct Case {
        QStringList Arguments;
        int Status;
        std::vector<std::string> Out, Err;
    };
    const Case Cases[] = {
        {{"--version"}, 0, {std::string("Quorvath ") + ProgramVersion + "\n"}, {}},
        {{"--help"}, 0, {"Usage: quorvath [options] [FILE...]", "--encrypt"}, {}},
        // Qt's own options too, which only Qt knows.
        {{"--help-all"}, 0, {"--decrypt", "-platform"}, {}},
        {{"-platform", "offscreen", "--version"}, 0, {"Quorvath "}, {}},
        {{"-e", "-d", "x"}, 2, {}, {"--encrypt and --decrypt exclude each other"}},
        {{"--bogus"}, 2, {}, {"Unknown option 'bogus'"}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Arguments.join(' ').toStdString());
        const ProgramRun Run = RunProgram(C.Arguments, Q(Runtime.Path()));
        EXPECT_EQ(Run.Status, C.Status) << Run.Err;
        for (const std::string& Part : C.Out)
            EXPECT_NE(Run.Out.find(Part), std::string::npos) << Run.Out;
        for (const std::string& Part : C.Err)
            EXPECT_NE(Run.Err.find(Part), std::string::npos) << Run.Err;
    }
    // None of them became the running program.
    EXPECT_FALSE(QFile::exists(Name));
}

// The windows as the program makes them, with the requests of starts fed
// to them: a file, a folder of two files and a subfolder, a third file.
class StartRequestsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Main.show();
        std::filesystem::create_directories(Dir.File("folder/sub"));
        std::mt19937_64 Random(5);
        for (const char* Name :
             {"one.txt", "folder/two.doc", "folder/.three", "folder/sub/four", "five"})
            WriteFile(Dir.File(Name), RandomBytes(Random, 5000));
    }

    QString File(const char* Name) const { return Q(Dir.File(Name)); }
    QStringList Listed() const { return W.EncDecForm->Entries(); }
    // Runs Request through the queue while S answers the dialogs; true
    // once all of it is done.
    bool Deliver(ModalScript& S, const StartRequest& Request) {
        S.Start();
        Requests.Add(Request);
        return WaitUntil([&] {
            return S.Finished() && !Requests.Waiting() && !QApplication::activeModalWidget();
        });
    }

    TProgramWindows W = CreateProgramWindows();
    TmainF& Main = *W.mainF;
    StartRequests Requests{Main, *W.EncDecForm};
    TempDir Dir;
};

// The first start with files: the list opens with them, a folder giving its
// own files as "All in folder" does, each file once; what is not there is
// named in a message, and the rest is listed all the same.
TEST_F(StartRequestsTest, FilesGivenAtStartAreListed) {
    QString Message;
    QStringList Shown;
    ModalScript S;
    S.Then(QStringLiteral("NotListedBox"), AcceptMessage(&Message))
        .Then(W.EncDecForm, [&](QWidget* D) {
            Shown = Listed();
            return Click(QStringLiteral("DoneB"))(D);
        });
    const StartRequest Request{Action::List,
                               {File("one.txt"), File("folder"), File("missing.txt"),
                                File("one.txt"), File("folder/two.doc")}};
    ASSERT_TRUE(Deliver(S, Request)) << S.Failure();
    EXPECT_EQ(Shown, (QStringList{File("one.txt"), File("folder/.three"), File("folder/two.doc")}));
    EXPECT_EQ(Message, QStringLiteral("Not listed:\n") + File("missing.txt") +
                           QStringLiteral(" (not found)"));
    EXPECT_TRUE(Listed().isEmpty()); // "Done" empties it
}

// Files handed over while the list waits for the user join it; those
// listed already are not added twice. Nothing is started for them.
TEST_F(StartRequestsTest, ALaterStartAddsToTheOpenList) {
    QStringList Before, After;
    ModalScript S;
    S.Then(W.EncDecForm, [&](QWidget*) {
         Before = Listed();
         Requests.Add({Action::Encrypt, {File("five"), File("one.txt")}});
         return true;
     }).Then(W.EncDecForm, [&](QWidget* D) {
        if (Requests.Waiting()) return false;
        After = Listed();
        return Reject()(D);
    });
    ASSERT_TRUE(Deliver(S, {Action::List, {File("one.txt")}})) << S.Failure();
    EXPECT_EQ(Before, QStringList{File("one.txt")});
    EXPECT_EQ(After, (QStringList{File("one.txt"), File("five")}));
    EXPECT_EQ(Listed(), After); // the close box keeps the list
    EXPECT_EQ(ReadFile(Dir.File("five")).size(), 5000u);
    EXPECT_FALSE(std::filesystem::exists(Dir.File("five_enc")));
}

// --encrypt: the batch options first, then the key, over exactly the files
// given; a list the user had made waits and comes back afterwards.
TEST_F(StartRequestsTest, EncryptRunsTheBatchOverTheGivenFilesAlone) {
    W.EncDecForm->AddPaths({File("five")});
    const std::string Plain = ReadFile(Dir.File("one.txt"));
    bool OptionsFirst = false;
    ModalScript S;
    S.Then(W.PassEnter, [&](QWidget* D) {
         OptionsFirst = Listed() == QStringList{File("one.txt")};
         static_cast<TPassEnter*>(D)->RadioGroup2()->SetItemIndex(scAddEnc);
         return Click(QStringLiteral("OKB"))(D);
     }).Then(W.PasswordDlg, EnterKey(QStringLiteral("pass")));
    ASSERT_TRUE(Deliver(S, {Action::Encrypt, {File("one.txt")}})) << S.Failure();
    EXPECT_TRUE(OptionsFirst);
    EXPECT_EQ(Decoded(Dir.File("one_enc.txt"), "pass"), Plain);
    EXPECT_FALSE(std::filesystem::exists(Dir.File("five_enc")));
    EXPECT_EQ(Main.StatusText(), QStringLiteral("Done"));
    EXPECT_EQ(Listed(), QStringList{File("five")});
}

// Work in progress is never disturbed: a request waits for the About box
// to close, then opens the list. --decrypt without files opens the list to
// choose them in; a start without files or action opens nothing.
TEST_F(StartRequestsTest, RequestsWaitForTheWorkInProgress) {
    bool WaitedForAbout = false;
    QStringList Shown;
    ModalScript S;
    S.Then(QStringLiteral("AboutBox"), [&](QWidget* D) {
         Requests.Add({Action::List, {File("five")}});
         Pump(300);
         WaitedForAbout = QApplication::activeModalWidget() == D && Listed().isEmpty();
         return AcceptMessage()(D);
     }).Then(W.EncDecForm, [&](QWidget* D) {
        Shown = Listed();
        return Click(QStringLiteral("DoneB"))(D);
    });
    S.Start();
    QTimer::singleShot(0, &Main, &TmainF::SpeedButton2Click);
    ASSERT_TRUE(WaitUntil([&] {
        return S.Finished() && !Requests.Waiting() && !QApplication::activeModalWidget();
    })) << S.Failure();
    EXPECT_TRUE(WaitedForAbout);
    EXPECT_EQ(Shown, QStringList{File("five")});

    ModalScript ToChoose;
    ToChoose.Then(W.EncDecForm, Reject());
    EXPECT_TRUE(Deliver(ToChoose, {Action::Decrypt, {}})) << ToChoose.Failure();
    ModalScript None;
    ASSERT_TRUE(Deliver(None, {}));
    Pump(300);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// The whole way: a later start's request through the socket into the file
// list the first start opened.
TEST_F(StartRequestsTest, ALaterStartReachesTheRunningProgram) {
    TempDir Runtime;
    SingleInstance First(SingleInstance::ServerNameIn(Q(Runtime.Path())));
    ASSERT_EQ(First.Claim({}), SingleInstance::Role::Listening);
    QObject::connect(&First, &SingleInstance::Received, &Requests, &StartRequests::Add);

    std::atomic<int> Handed = -1;
    std::thread Later;
    QStringList Shown;
    ModalScript S;
    S.Then(W.EncDecForm, [&](QWidget*) {
         Later = std::thread([&] {
             SingleInstance Second(First.ServerName());
             Handed = static_cast<int>(Second.Claim({Action::List, {File("folder")}}));
         });
         return true;
     }).Then(W.EncDecForm, [&](QWidget* D) {
        if (Listed().size() < 3) return false;
        Shown = Listed();
        return Click(QStringLiteral("DoneB"))(D);
    });
    const bool Delivered = Deliver(S, {Action::List, {File("one.txt")}});
    if (Later.joinable()) Later.join();
    ASSERT_TRUE(Delivered) << S.Failure();
    EXPECT_EQ(Handed, static_cast<int>(SingleInstance::Role::Handed));
    EXPECT_EQ(Shown, (QStringList{File("one.txt"), File("folder/.three"), File("folder/two.doc")}));
}

} // namespace
} // namespace quorvath
