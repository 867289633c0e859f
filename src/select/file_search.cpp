#include "select/file_search.h"

#include <QDir>
#include <QFileInfo>
#include <QThread>

#include "select/name_pattern.h"

namespace quorvath {

namespace {

struct SearchSettings {
    QString Pattern;
    QStringList Folders;
    bool Subfolders;
    qint64 SizeMin, SizeMax;
    QByteArray Needle; // ASCII letters folded to lower case
};

char FoldAscii(char C) {
    return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C;
}

// Scans the file in pieces, keeping the needle's length less one byte of
// the previous piece, so a match across two pieces is found and no file is
// ever held whole in memory.
bool FileContains(const QString& Path, const QByteArray& Needle, const std::atomic<bool>& Stop) {
    QFile File(Path);
    if (!File.open(QIODevice::ReadOnly)) return false;
    constexpr qint64 PieceSize = 64 * 1024;
    QByteArray Window;
    while (!Stop.load()) {
        const QByteArray Piece = File.read(PieceSize);
        if (Piece.isEmpty()) return false;
        for (char C : Piece)
            Window.append(FoldAscii(C));
        if (Window.contains(Needle)) return true;
        Window = Window.right(Needle.size() - 1);
    }
    return false;
}

class Searcher {
  public:
    Searcher(const SearchSettings& Settings, const std::atomic<bool>& Stop,
             std::function<void(const QString&, const FoundFileInfo&)> Report)
        : Settings(Settings), Stop(Stop), Report(std::move(Report)) {}

    void Run() {
        for (const QString& Folder : Settings.Folders) {
            if (Stop.load()) return;
            SearchFolder(Folder);
        }
    }

  private:
    bool SizeFits(qint64 Size) const {
        if (Settings.SizeMin != 0 && Size < Settings.SizeMin) return false;
        if (Settings.SizeMax != 0 && Size > Settings.SizeMax) return false;
        return true;
    }

    void SearchFolder(const QString& Folder) {
        // Without QDir::Hidden, names beginning with '.' are left out, files
        // and folders alike; System would bring sockets, pipes and broken
        // links, which are no files to code.
        const QDir Dir(Folder);
        const QFileInfoList Files = Dir.entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& Info : Files) {
            if (Stop.load()) return;
            if (!NameMatches(Settings.Pattern, Info.fileName()) || !SizeFits(Info.size())) continue;
            if (!Settings.Needle.isEmpty() && !FileContains(Info.filePath(), Settings.Needle, Stop))
                continue;
            Report(Folder, FoundFileInfo{Info.fileName(), Info.size(), Info.permissions()});
        }
        if (!Settings.Subfolders) return;
        const QFileInfoList Subfolders =
            Dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo& Info : Subfolders) {
            if (Stop.load()) return;
            if (Info.isSymLink()) continue; // a link back up would never end
            SearchFolder(Folder.endsWith(QLatin1Char('/')) ? Folder + Info.fileName()
                                                           : Folder + '/' + Info.fileName());
        }
    }

    const SearchSettings& Settings;
    const std::atomic<bool>& Stop;
    std::function<void(const QString&, const FoundFileInfo&)> Report;
};

} // namespace

FileSearch::FileSearch(QObject* Parent) : QObject(Parent) {}

FileSearch::~FileSearch() {
    Stop();
}

void FileSearch::SetFilename(const QString& Value) {
    if (Value.contains(QLatin1Char('/')))
        throw FileSearchRefusal("The file name pattern \"" + Value.toStdString() +
                                "\" holds a folder; give the folder under \"Look in...\".");
    Pattern = Value;
}

void FileSearch::SetLocation(const QString& Value) {
    if (Value.contains(QLatin1Char('*')) || Value.contains(QLatin1Char('?')))
        throw FileSearchRefusal("The folder \"" + Value.toStdString() +
                                "\" holds a wildcard; folders are given by their names.");
    Folders = Value;
}

void FileSearch::Start() {
    Stop();
    SearchSettings Settings{Pattern, {}, Subfolders, SizeMin, SizeMax, {}};
    for (const QString& Folder : Folders.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString Trimmed = Folder.trimmed();
        if (!Trimmed.isEmpty()) Settings.Folders << QDir::cleanPath(Trimmed);
    }
    for (char C : Containing.toUtf8())
        Settings.Needle.append(FoldAscii(C));

    StopFlag = std::make_shared<std::atomic<bool>>(false);
    const quint64 ThisSearch = ++Generation;
    // The thread holds its own copies; it reaches this object only through
    // queued calls, which Qt drops if the object is gone (and the destructor
    // waits for the thread anyway).
    Worker = QThread::create([this, Settings, Stop = StopFlag, ThisSearch] {
        Searcher(Settings, *Stop, [this](const QString& Folder, const FoundFileInfo& Info) {
            QMetaObject::invokeMethod(
                this, [this, Folder, Info] { emit Found(Folder, Info); }, Qt::QueuedConnection);
        }).Run();
        QMetaObject::invokeMethod(
            this,
            [this, ThisSearch] {
                if (ThisSearch == Generation) emit Complete();
            },
            Qt::QueuedConnection);
    });
    Worker->start(QThread::HighPriority);
}

void FileSearch::Stop() {
    if (!Worker) return;
    StopFlag->store(true);
    Worker->wait();
    delete Worker;
    Worker = nullptr;
}

bool FileSearch::IsRunning() const {
    return Worker && !Worker->isFinished();
}

} // namespace quorvath
