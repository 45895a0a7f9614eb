// The data explorer on a file whose virtual dataset maps one of another file that maps it back
// (the library's read of it recursed until the stack was gone and ended the program): its tile
// says why, the tile of a sound mapping into the other file shows its graph, and the program
// lives on. It runs in a child process, which prints what the tiles show.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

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

[[noreturn]] void showTheLoopingFile()
{
    // As in the program, the binding is loaded before anything else calls the library (the
    // writer links it directly, and the library would close itself at exit).
    sorvan::h5::openObjectCountAll();
    std::string dir = (std::filesystem::temp_directory_path() / "sorvan_vcross_XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) {
        std::exit(2);
    }
    sorvan::h5w::writeVirtualCross(dir);
    int code = 3;
    {
        static int argc = 1;
        static char name[] = "explorer_virtual_loop_test";
        static char* argv[] = {name, nullptr};
        QApplication app(argc, argv);
        plot::DataExplorer explorer(QString::fromStdString(dir + "/a.h5"));
        explorer.setAttribute(Qt::WA_DontShowOnScreen);
        explorer.resize(1300, 1000);
        explorer.show();
        QElapsedTimer waited;
        waited.start();
        while (!sorvan::testkit::explorerShown(explorer) &&
               waited.elapsed() < sorvan::testkit::kSlowWorkWaitMs) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        if (sorvan::testkit::explorerShown(explorer) && explorer.tiles().size() == 2) {
            // Tiles in name order: "mirror", "vcross".
            const plot::GraphWidget* mirror = explorer.tiles()[0]->graphWidget();
            const plot::GraphWidget* vcross = explorer.tiles()[1]->graphWidget();
            std::fprintf(stderr, "mirror: %s\nvcross: %s\n",
                         mirror->graph() != nullptr ? "graph" : "no graph",
                         qPrintable(vcross->errorText()));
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
    EXPECT_EXIT(showTheLoopingFile(), ::testing::ExitedWithCode(0),
                "mirror: graph\nvcross: (.|\n)*the dataset vcross is a virtual dataset whose "
                "values come from itself through b\\.h5:/back, so it cannot be read; the file "
                "may be damaged\n");
}
