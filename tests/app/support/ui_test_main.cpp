// The main of the widget tests: a QApplication on the offscreen platform,
// with private runtime, configuration and cache folders, so that no test
// needs a display or touches the user's settings.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

std::string MakePrivateFolder() {
    std::string Template = (std::filesystem::temp_directory_path() / "quorvath-ui-XXXXXX").string();
    if (!mkdtemp(Template.data())) std::abort();
    return Template;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::string Private = MakePrivateFolder();
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(Private));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(Private + "/config"));
    qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(Private + "/cache"));
    int Result;
    {
        QApplication App(argc, argv);
        QApplication::setApplicationName(QStringLiteral("Quorvath"));
        // Tests close and destroy main windows; a quit that followed would
        // end the next test's modal loops at once.
        QApplication::setQuitOnLastWindowClosed(false);
        ::testing::InitGoogleTest(&argc, argv);
        Result = RUN_ALL_TESTS();
    }
    std::error_code Ignored;
    std::filesystem::remove_all(Private, Ignored);
    return Result;
}
