#pragma once

// Header only, for tests that link the plot cores.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "plotting/core/data_explorer/structure_check.h"

namespace sorvan::testkit {

// A stand-in for the file check program: a shell script at `path` that runs `body`, which echoes
// the lines the real program would write and ends as it would. Gives its path.
inline std::string writeStandInCheck(const std::filesystem::path& path, const std::string& body)
{
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
    return path.string();
}

// While it lives, every check started runs that stand-in in place of the real program.
class StandInCheck
{
public:
    StandInCheck(const std::filesystem::path& path, const std::string& body)
    {
        plot::StructureCheck::setProgram(writeStandInCheck(path, body));
    }
    ~StandInCheck() { plot::StructureCheck::setProgram({}); }
    StandInCheck(const StandInCheck&) = delete;
    StandInCheck& operator=(const StandInCheck&) = delete;
};

}  // namespace sorvan::testkit
