// Files whose objects are reached through external links.

#include <hdf5.h>
#include <hdf5_hl.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/h5_writer/h5_ids.h"
#include "tools/h5_writer/h5_writer.h"

namespace sorvan::h5w {

namespace {

// Creates the file at path, truncating any file already there, and wraps it in an Id that is given
// H5Fclose and a message naming the path for failures.
Id newFile(const std::string& path)
{
    return Id(H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT), H5Fclose,
              "creating " + path);
}

// Writes values as a one-dimensional little-endian float64 dataset whose length is the vector's
// size, so an empty vector gives zero elements. It returns the still-open raw id, which the caller
// must wrap in an Id to have it closed.
hid_t line(hid_t loc, const std::string& name, const std::vector<double>& values)
{
    const hsize_t n = values.size();
    Id space(H5Screate_simple(1, &n, nullptr), H5Sclose, "space");
    const hid_t d =
        H5Dcreate2(loc, name.c_str(), H5T_IEEE_F64LE, space, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
    check(d, "dataset " + name);
    check(H5Dwrite(d, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()),
          "writing " + name);
    return d;
}

// `values` over the scale `scaleName` (0, 1, 2, ...), both labelled: a tile of the explorer.
void tile(hid_t loc, const std::string& name, const std::vector<double>& values,
          const std::string& longName, const std::string& scaleName)
{
    // The scale holds element positions, so three values give the scale 0, 1, 2.
    std::vector<double> index(values.size());
    for (std::size_t i = 0; i < index.size(); ++i) {
        index[i] = static_cast<double>(i);
    }
    // The scale dataset is created and marked as a scale before the data exists, so that it can be
    // attached to the data at the end.
    Id x(line(loc, scaleName, index), H5Dclose, "scale " + scaleName);
    check(H5DSset_scale(x, scaleName.c_str()), "making a scale");
    textAttr(x, "long_name", "Index", H5T_CSET_ASCII);
    textAttr(x, "units", "1", H5T_CSET_ASCII);
    Id d(line(loc, name, values), H5Dclose, "dataset " + name);
    textAttr(d, "long_name", longName, H5T_CSET_ASCII);
    textAttr(d, "units", "V", H5T_CSET_ASCII);
    // Dimension 0 is the only dimension that line creates.
    check(H5DSattach_scale(d, x, 0), "attaching a scale");
}

// Every call passes a bare file name, so the link names the sibling written into the same
// directory. The target is looked up only when the link is followed, not when it is made.
void link(hid_t loc, const std::string& name, const std::string& file, const std::string& object)
{
    check(H5Lcreate_external(file.c_str(), object.c_str(), loc, name.c_str(), H5P_DEFAULT,
                             H5P_DEFAULT),
          "external link " + name);
}

}  // namespace

void writeLinkedGroups(const std::string& dir)
{
    std::filesystem::create_directories(dir);
    {
        // The target file is written inside its own block, so its Ids close it before a.h5, the
        // file holding the link, is created.
        Id f = newFile(dir + "/b.h5");
        Id g(H5Gcreate2(f, "/g", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), H5Gclose, "group");
        textAttr(g, "origin", "linked file", H5T_CSET_ASCII);
        tile(g, "inner", {1.0, 2.0, 3.0}, "Linked", "x");
    }
    Id f = newFile(dir + "/a.h5");
    Id g(H5Gcreate2(f, "/g", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), H5Gclose, "group");
    textAttr(g, "origin", "own file", H5T_CSET_ASCII);
    textAttr(g, "only_here", "own file", H5T_CSET_ASCII);
    tile(g, "own_inner", {7.0, 8.0}, "Own", "x");
    // A reader therefore meets two groups named g that both carry origin. Only a.h5's own group
    // has only_here, and only b.h5's group has inner.
    link(f, "lg", "b.h5", "/g");
}

void writeLinkChains(const std::string& dir)
{
    std::filesystem::create_directories(dir);
    {
        Id c = newFile(dir + "/c.h5");
        tile(c, "w", {1.0, 2.0, 3.0}, "End", "x");
        Id g(H5Gcreate2(c, "/g", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), H5Gclose, "group");
        textAttr(g, "origin", "end file", H5T_CSET_ASCII);
        // An object reference: opened in the file it was read from, it is another object.
        hobj_ref_t ref = 0;
        // The reference names /w of c.h5 and is stored in /g's attribute first. From a.h5, that
        // group is reached as lg → b.h5:/g2 → c.h5:/g.
        check(H5Rcreate(&ref, c, "/w", H5R_OBJECT, -1), "reference");
        Id one(H5Screate(H5S_SCALAR), H5Sclose, "space");
        Id a(H5Acreate2(g, "first", H5T_STD_REF_OBJ, one, H5P_DEFAULT, H5P_DEFAULT), H5Aclose,
             "attribute first");
        check(H5Awrite(a, H5T_STD_REF_OBJ, &ref), "writing first");
    }
    {
        Id b = newFile(dir + "/b.h5");
        // b.h5 only relays: l2 leads on to c.h5, s is a soft link to that external link, back
        // returns into a.h5 and g2 reaches c.h5's group.
        link(b, "l2", "c.h5", "/w");
        check(H5Lcreate_soft("/l2", b, "s", H5P_DEFAULT, H5P_DEFAULT), "soft link");
        link(b, "back", "a.h5", "/loop");
        link(b, "g2", "c.h5", "/g");
    }
    Id a = newFile(dir + "/a.h5");
    tile(a, "own", {5.0, 6.0}, "Own", "x");
    // Two external hops: a.h5:/l1 → b.h5:/l2 → c.h5:/w. via_soft adds a soft link in the middle.
    link(a, "l1", "b.h5", "/l2");
    link(a, "via_soft", "b.h5", "/s");
    // a.h5:/loop → b.h5:/back → a.h5:/loop forms a cycle of external links that never reaches an
    // object.
    link(a, "loop", "b.h5", "/back");
    link(a, "lg", "b.h5", "/g2");
}

// links = n gives n external links from a.h5 to end.h5:/w. For example, 3 gives a.h5:/chain →
// h01.h5:/chain → h02.h5:/chain → end.h5:/w.
void writeLinkChain(const std::string& dir, int links)
{
    if (links < 1) {
        throw std::invalid_argument("a chain needs a link");
    }
    std::filesystem::create_directories(dir);
    const auto file = [](int k) {
        char name[32];
        // k is padded to two digits, so 7 names h07.h5 and 100 names h100.h5.
        std::snprintf(name, sizeof name, "h%02d.h5", k);
        return std::string(name);
    };
    {
        Id end = newFile(dir + "/end.h5");
        tile(end, "w", {1.0, 2.0, 3.0}, "End", "x");
    }
    for (int k = 1; k < links; ++k) {
        Id f = newFile(dir + "/" + file(k));
        if (k + 1 < links) {
            link(f, "chain", file(k + 1), "/chain");
        } else {
            link(f, "chain", "end.h5", "/w");
        }
    }
    Id a = newFile(dir + "/a.h5");
    tile(a, "own", {5.0, 6.0}, "Own", "x");
    // With links = 1 no hNN file exists, and a.h5 links straight to end.h5:/w.
    link(a, "chain", links > 1 ? file(1) : "end.h5", links > 1 ? "/chain" : "/w");
}

void writeManyLinkedFiles(const std::string& dir, std::int64_t count)
{
    std::filesystem::create_directories(dir);
    Id f = newFile(dir + "/a.h5");
    tile(f, "own", {5.0, 6.0}, "Own", "x");
    // A count of zero or less writes only a.h5 with its own tile. For i = 42, f000042.h5 gets data
    // 42, 43, 44, 45, and a.h5:/l000042 points at it.
    for (std::int64_t i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "%06lld", static_cast<long long>(i));
        const std::string file = std::string("f") + name + ".h5";
        {
            Id target = newFile(dir + "/" + file);
            const auto v = static_cast<double>(i);
            tile(target, "data", {v, v + 1.0, v + 2.0, v + 3.0}, "Linked", "x");
        }
        link(f, std::string("l") + name, file, "/data");
    }
}

void writeMappingsBehindLink(const std::string& dir, std::int64_t count)
{
    std::filesystem::create_directories(dir);
    writeManyMappings(dir + "/m.h5", count);
    Id f = newFile(dir + "/a.h5");
    tile(f, "own", {5.0, 6.0}, "Own", "x");
    // via_soft is a soft link in a.h5 whose target is this external link, so it resolves in two
    // steps.
    link(f, "vlink", "m.h5", "/v");
    check(H5Lcreate_soft("/vlink", f, "via_soft", H5P_DEFAULT, H5P_DEFAULT), "soft link");
    // A soft link that crosses into the linked file in the middle of its path.
    link(f, "mroot", "m.h5", "/");
    check(H5Lcreate_soft("/mroot/v", f, "via_group", H5P_DEFAULT, H5P_DEFAULT), "soft link");
}

}  // namespace sorvan::h5w
