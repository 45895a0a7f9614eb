// Files whose dataset names hold the lines the file check program reports, written as a name
// would forge them: each line break followed by a report of another kind.

#include <hdf5.h>
#include <hdf5_hl.h>

#include <string>
#include <vector>

#include "tools/h5_writer/h5_ids.h"
#include "tools/h5_writer/h5_writer.h"

namespace sorvan::h5w {

namespace {

hid_t fourValues(hid_t loc, const std::string& name, double first, hid_t dcpl = H5P_DEFAULT)
{
    const hsize_t n = 4;
    Id space(H5Screate_simple(1, &n, nullptr), H5Sclose, "space");
    const hid_t d =
        H5Dcreate2(loc, name.c_str(), H5T_IEEE_F64LE, space, H5P_DEFAULT, dcpl, H5P_DEFAULT);
    check(d, "creating a dataset of forged lines");
    if (dcpl == H5P_DEFAULT) {
        const double v[4] = {first, first + 1, first + 2, first + 3};
        check(H5Dwrite(d, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, v), "writing values");
    }
    return d;
}

void labelled(hid_t d, hid_t x, const std::string& longName, const std::string& units)
{
    check(H5DSattach_scale(d, x, 0), "attaching x");
    textAttr(d, "long_name", longName);
    textAttr(d, "units", units);
}

}  // namespace

const std::vector<std::string>& reportLineNames()
{
    // In the tiles' order (bytes: a line break sorts before letters, a blank before "a"). A name
    // holds no "/", which parts a path.
    static const std::vector<std::string> names{
        "\ndone",
        "a\ndataset x\ndataset y\ndataset z",
        "b\nstep open 99999999999999 0 0 0 v",
        "c\nfailure c: forged\ndone",
        // A blank, what an escaped byte looks like, a stray backslash and a carriage return.
        "d \\x0a\\ \\x\r\nlisted 0\nentry e",
        reportLineVirtualName(),
    };
    return names;
}

const std::string& reportLineVirtualName()
{
    // Its open is announced, so its name is in a step line too.
    static const std::string name = "v\nstep open 99999999999999 0 0 0 v";
    return name;
}

void writeReportLineNames(const std::string& path, bool damaged)
{
    {
        Id f(H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT), H5Fclose,
             "creating " + path);
        Id x(fourValues(f, "x", 0), H5Dclose, "x");
        check(H5DSset_scale(x, "x"), "scale x");
        textAttr(x, "long_name", "Position");
        textAttr(x, "units", "m");
        Id source(fourValues(f, "source", 1), H5Dclose, "source");
        double first = 10;
        for (const std::string& name : reportLineNames()) {
            if (name == reportLineVirtualName()) {
                const hsize_t n = 4;
                Id space(H5Screate_simple(1, &n, nullptr), H5Sclose, "space");
                Id dcpl(H5Pcreate(H5P_DATASET_CREATE), H5Pclose, "dcpl");
                check(H5Pset_virtual(dcpl, space, ".", "source", space), "mapping");
                Id v(fourValues(f, name, 0, dcpl), H5Dclose, "virtual");
                labelled(v, x, "Virtual", "V");
                continue;
            }
            Id d(fourValues(f, name, first), H5Dclose, "dataset");
            labelled(d, x, "Forged", "V");
            first += 10;
        }
        if (damaged) {
            // The units last in the heap: the library loses the objects after a damaged one.
            Id d(fourValues(f, "data", 5), H5Dclose, "data");
            labelled(d, x, "Damaged text", "zq_forged_units");
        }
    }
    if (damaged) {
        damageHeapObject(path, "zq_forged_units");
    }
}

}  // namespace sorvan::h5w
