// One measurement of the HDF5 reader per run, printed as one JSON line on standard output, for
// the scripts that compare it with h5py (bench/h5_memory_vs_h5py.py,
// bench/h5_objects_vs_h5py.py). Each run is its own process, so the peak resident size it
// reports belongs to that one measurement.
//
//   h5_probe read  <file> <dataset path> [<out>]  read a dataset: time, peak memory, sum of
//                                             values; the values go to <out> as raw doubles
//   h5_probe attrs <file> <object path>       list an object's attributes, then read each one
//   h5_probe attr  <file> <object path> <name> read one attribute: time, peak memory
//   h5_probe walk  <file>                     open the root group (its members' names and
//                                             kinds), then every dataset in it
//   h5_probe open  <file> <dataset path>      open a dataset: time to the open or its refusal,
//                                             peak memory, the refusal's words
// Times start once the file is open.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include <unistd.h>

#include "bench/bench_support.h"
#include "hdf5/attribute_mgr.h"
#include "hdf5/h5_dataset.h"
#include "hdf5/h5_file.h"
#include "hdf5/h5_group.h"

namespace {

using sorvan::benchkit::statusMiB;

using Clock = std::chrono::steady_clock;

double since(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out + "\"";
}

FILE* report = stdout;

void emit(const std::string& json)
{
    std::fprintf(report, "%s\n", json.c_str());
    std::fflush(report);
}

// Counts the values of an attribute, so that the conversion cannot be optimised away.
std::int64_t countValues(const sorvan::h5::AttrValue& v)
{
    if (v.isList()) {
        std::int64_t n = 0;
        for (const auto& e : v.list()) {
            n += countValues(e);
        }
        return n;
    }
    if (v.isMap()) {
        std::int64_t n = 0;
        for (const auto& [k, e] : v.map()) {
            n += countValues(e);
        }
        return n;
    }
    return 1;
}

// The group or dataset whose attributes are measured; the manager refers to its identifier.
struct Holder
{
    std::unique_ptr<sorvan::h5::H5Group> group;
    std::unique_ptr<sorvan::h5::H5Dataset> dataset;

    Holder(const std::shared_ptr<sorvan::h5::H5File>& file, const std::string& path)
    {
        if (path == "/" || path.ends_with('/')) {
            group = std::make_unique<sorvan::h5::H5Group>(file->openGroup(path));
        } else {
            dataset = std::make_unique<sorvan::h5::H5Dataset>(file->openDataset(path));
        }
    }
    const sorvan::h5::AttributeMgr& attr() const { return group ? group->attr() : dataset->attr(); }
};

int run(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "read" && (argc == 4 || argc == 5)) {
        auto file = sorvan::h5::H5File::open(argv[2]);
        sorvan::h5::H5Dataset d = file->openDataset(argv[3]);
        const double base = statusMiB("VmRSS");
        const auto t0 = Clock::now();
        sorvan::nd::ndarray a = d.getData();
        const double seconds = since(t0);
        const double peak = statusMiB("VmHWM");
        const std::vector<double> values = a.flat().toVector();
        double sum = 0.0;
        for (double v : values) {
            sum += v;
        }
        if (argc == 5) {
            std::ofstream out(argv[4], std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(values.data()),
                      static_cast<std::streamsize>(values.size() * sizeof(double)));
            if (!out) {
                throw std::runtime_error(std::string("cannot write ") + argv[4]);
            }
        }
        emit("{\"seconds\": " + std::to_string(seconds) +
             ", \"peak_mib\": " + std::to_string(peak - base) +
             ", \"array_mib\": " + std::to_string(static_cast<double>(a.size()) * 8 / 1048576.0) +
             ", \"sum\": " + std::to_string(sum) + "}");
        return 0;
    }
    if (mode == "attrs" && argc == 4) {
        auto file = sorvan::h5::H5File::open(argv[2]);
        const auto t0 = Clock::now();
        const Holder holder(file, argv[3]);
        const sorvan::h5::AttributeMgr& attr = holder.attr();
        const double listSeconds = since(t0);
        const auto t1 = Clock::now();
        std::int64_t values = 0;
        int errors = 0;
        for (const auto& name : attr.names()) {
            try {
                values += countValues(attr[name]);
            } catch (const std::exception&) {
                ++errors;
            }
        }
        emit("{\"list_seconds\": " + std::to_string(listSeconds) + ", \"read_seconds\": " +
             std::to_string(since(t1)) + ", \"names\": " + std::to_string(attr.names().size()) +
             ", \"first\": " + quoted(attr.names().empty() ? "" : attr.names().front()) +
             ", \"last\": " + quoted(attr.names().empty() ? "" : attr.names().back()) +
             ", \"values\": " + std::to_string(values) + ", \"errors\": " + std::to_string(errors) +
             "}");
        return 0;
    }
    if (mode == "attr" && argc == 5) {
        auto file = sorvan::h5::H5File::open(argv[2]);
        const Holder holder(file, argv[3]);
        const sorvan::h5::AttributeMgr& attr = holder.attr();
        const double base = statusMiB("VmRSS");
        const auto t0 = Clock::now();
        std::string outcome;
        std::int64_t values = 0;
        try {
            values = countValues(attr[argv[4]]);
            outcome = "read";
        } catch (const std::exception& e) {
            outcome = e.what();
        }
        emit("{\"seconds\": " + std::to_string(since(t0)) +
             ", \"peak_mib\": " + std::to_string(statusMiB("VmHWM") - base) +
             ", \"values\": " + std::to_string(values) + ", \"outcome\": " + quoted(outcome) + "}");
        return 0;
    }
    if (mode == "open" && argc == 4) {
        auto file = sorvan::h5::H5File::open(argv[2]);
        const double base = statusMiB("VmRSS");
        const auto t0 = Clock::now();
        std::string outcome = "opened";
        try {
            const sorvan::h5::H5Dataset d = file->openDataset(argv[3]);
        } catch (const std::exception& e) {
            outcome = e.what();
        }
        emit("{\"seconds\": " + std::to_string(since(t0)) +
             ", \"peak_mib\": " + std::to_string(statusMiB("VmHWM") - base) +
             ", \"outcome\": " + quoted(outcome) + "}");
        return 0;
    }
    if (mode == "walk" && argc == 3) {
        auto file = sorvan::h5::H5File::open(argv[2]);
        const auto t0 = Clock::now();
        sorvan::h5::H5Group root = file->openGroup("/");
        const double listSeconds = since(t0);
        std::size_t attributes = 0;
        std::int64_t elements = 0;
        for (const auto& name : root.datasets()) {
            sorvan::h5::H5Dataset d = root.dataset(name);
            attributes += d.attr().names().size();
            elements += d.shape().empty() ? 1 : d.shape()[0];
        }
        emit("{\"list_seconds\": " + std::to_string(listSeconds) +
             ", \"seconds\": " + std::to_string(since(t0)) +
             ", \"datasets\": " + std::to_string(root.datasets().size()) +
             ", \"groups\": " + std::to_string(root.groups().size()) +
             ", \"first\": " + quoted(root.datasets().empty() ? "" : root.datasets().front()) +
             ", \"last\": " + quoted(root.datasets().empty() ? "" : root.datasets().back()) +
             ", \"attributes\": " + std::to_string(attributes) +
             ", \"elements\": " + std::to_string(elements) + "}");
        return 0;
    }
    std::fputs(
        "usage: h5_probe read <file> <dataset> | attrs <file> <object> | "
        "attr <file> <object> <name> | walk <file> | open <file> <dataset>\n",
        stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    // The reader's trace lines go to standard output: keep that for the report only.
    report = fdopen(dup(fileno(stdout)), "w");
    if (report == nullptr || std::freopen("/dev/null", "w", stdout) == nullptr) {
        return 1;
    }
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        emit("{\"error\": " + quoted(e.what()) + "}");
        return 1;
    }
}
