// The data explorer on files whose virtual datasets the library cannot read: one that maps one
// of another file that maps it back (the library's read of it recursed until the stack was gone
// and ended the program), one behind an external link that loops in the file it leads to, and
// one whose source is a FIFO (the library's open of it never returned, and every later read
// waited for it). Their tiles say why, the tiles of sound mappings show their graphs, and the
// program lives on. Each runs in a child process, which prints what the tiles show.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>

#include "hdf5/h5_file.h"
#include "plotting/widgets/data_explorer/data_explorer.h"
#include "plotting/widgets/graph_widget/graph_widget.h"
#include "testing/explorer_shown.h"
#include "testing/wait_bounds.h"
#include "tools/h5_writer/h5_writer.h"

namespace plot = sorvan::plot;

namespace {

// Writes the files into a fresh folder with `write`, which returns the file to show, and
// prints "<tile>: graph" or "<tile>: <its error>" for the tiles, named in their order.
[[noreturn]] void showTiles(const std::function<std::string(const std::string&)>& write,
                            const std::vector<std::string>& tiles)
{
    // As in the program, the binding is loaded before anything else calls the library (the
    // writer links it directly, and the library would close itself at exit).
    sorvan::h5::openObjectCountAll();
    std::string dir = (std::filesystem::temp_directory_path() / "sorvan_vcross_XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) {
        std::exit(2);
    }
    const std::string file = write(dir);
    int code = 3;
    {
        static int argc = 1;
        static char name[] = "explorer_virtual_loop_test";
        static char* argv[] = {name, nullptr};
        QApplication app(argc, argv);
        plot::DataExplorer explorer(QString::fromStdString(file));
        explorer.setAttribute(Qt::WA_DontShowOnScreen);
        explorer.resize(1300, 1000);
        explorer.show();
        QElapsedTimer waited;
        waited.start();
        while (!sorvan::testkit::explorerShown(explorer) &&
               waited.elapsed() < sorvan::testkit::kSlowWorkWaitMs) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        if (sorvan::testkit::explorerShown(explorer) && explorer.tiles().size() == tiles.size()) {
            for (std::size_t i = 0; i < tiles.size(); ++i) {
                const plot::GraphWidget* graph = explorer.tiles()[i]->graphWidget();
                std::fprintf(stderr, "%s: %s\n", tiles[i].c_str(),
                             graph->graph() != nullptr ? "graph" : qPrintable(graph->errorText()));
            }
            code = 0;
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::exit(code);
}

}  // namespace

TEST(ExplorerVirtualLoopDeathTest, ALoopThroughAnotherFileFailsItsTileAndTheProgramLivesOn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(showTiles(
                    [](const std::string& dir) {
                        sorvan::h5w::writeVirtualCross(dir);
                        return dir + "/a.h5";
                    },
                    {"mirror", "vcross"}),
                ::testing::ExitedWithCode(0),
                "mirror: graph\nvcross: (.|\n)*the dataset vcross is a virtual dataset whose "
                "values come from itself through b\\.h5:/back, so it cannot be read; the file "
                "may be damaged\n");
}

TEST(ExplorerVirtualLoopDeathTest, ALoopBehindAnExternalLinkFailsItsTileOnly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(showTiles(
                    [](const std::string& dir) {
                        sorvan::h5w::writeVirtualLinks(dir);
                        return dir + "/a.h5";
                    },
                    {"linked", "linked_loop"}),
                ::testing::ExitedWithCode(0),
                "linked: graph\nlinked_loop: (.|\n)*the dataset linked_loop is a virtual dataset "
                "whose values come from /ext, a virtual dataset whose values come from itself, so "
                "it cannot be read; the file may be damaged\n");
}

TEST(ExplorerVirtualLoopDeathTest, ASourceThatIsAFifoFailsItsTileOnly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(showTiles(
                    [](const std::string& dir) {
                        sorvan::h5w::writeVirtualNonFiles(dir + "/non_files.h5");
                        if (mkfifo((dir + "/pipe.h5").c_str(), 0600) != 0) {
                            std::exit(2);
                        }
                        return dir + "/non_files.h5";
                    },
                    {"fifo", "sound"}),
                ::testing::ExitedWithCode(0),
                "fifo: (.|\n)*the dataset fifo cannot be read: its source file "
                "/[^\n]*/pipe\\.h5 is a FIFO, not a file\nsound: graph\n");
}
