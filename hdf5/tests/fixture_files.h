#pragma once

// Writes the test files once per test program into a fresh temporary folder.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "hdf5/h5_dataset.h"
#include "hdf5/h5_file.h"
#include "testing/errors.h"
#include "tools/h5_writer/h5_writer.h"

namespace sorvan::h5::test {

inline const std::filesystem::path& fixtureDir()
{
    static const std::filesystem::path dir = [] {
        std::string templ = (std::filesystem::temp_directory_path() / "sorvan_h5_XXXXXX").string();
        if (mkdtemp(templ.data()) == nullptr) {
            throw std::runtime_error("cannot make a temporary folder");
        }
        std::filesystem::path d(templ);
        for (const auto& name : sorvan::h5w::fixtureNames()) {
            sorvan::h5w::writeFixture(name, (d / (name + ".h5")).string());
        }
        return d;
    }();
    return dir;
}

inline std::string fixture(const std::string& name)
{
    return (fixtureDir() / (name + ".h5")).string();
}

// Removes the folder at exit.
class FixtureCleanup : public ::testing::Environment
{
public:
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(fixtureDir(), ec);
    }
};

// Runs fn (which may throw) and checks that every identifier it opened was closed again.
inline void expectNoOpenObjects(const std::function<void()>& fn, const std::string& what)
{
    const std::int64_t before = openObjectCountAll();
    try {
        fn();
    } catch (const std::exception&) {
    }
    EXPECT_EQ(openObjectCountAll(), before) << what;
}

// The values of a dataset as whole numbers ("1 2 3 4"), or the message its file's opening or
// its read fails with; nothing of it is left open.
inline std::string readOutcome(const std::string& path, const std::string& dataset)
{
    std::string values;
    std::string message;
    expectNoOpenObjects(
        [&] {
            message = sorvan::testkit::messageOf([&] {
                auto file = H5File::open(path);
                for (double v : file->openDataset("/" + dataset).getData().flat().toVector()) {
                    values += (values.empty() ? "" : " ") + std::to_string(int(v));
                }
            });
        },
        path + ":" + dataset);
    return message.empty() ? values : message;
}

}  // namespace sorvan::h5::test
