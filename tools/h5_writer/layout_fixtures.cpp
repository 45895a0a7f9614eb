// Virtual datasets in the layouts the library writes beside its default one: other superblock
// and object header versions, lengths of 4 and 2 bytes, and user blocks put before a file
// after it was written.

#include <hdf5.h>
#include <hdf5_hl.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tools/h5_writer/h5_ids.h"
#include "tools/h5_writer/h5_writer.h"

namespace sorvan::h5w {

namespace {

Id line(hid_t file, const char* name, const std::vector<double>& values, hid_t dcpl)
{
    const hsize_t n = values.size();
    Id s(H5Screate_simple(1, &n, nullptr), H5Sclose, "space");
    Id d(H5Dcreate2(file, name, H5T_IEEE_F64LE, s, H5P_DEFAULT, dcpl, H5P_DEFAULT), H5Dclose, name);
    check(H5Dwrite(d, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()), name);
    return d;
}

void plotted(hid_t d, hid_t scale, const char* longName, const char* units)
{
    textAttr(d, "long_name", longName);
    textAttr(d, "units", units);
    check(H5DSattach_scale(d, scale, 0), "attaching a scale");
}

Id scaleOf(hid_t file, const char* name, std::size_t n, hid_t dcpl)
{
    std::vector<double> values(n);
    for (std::size_t i = 0; i < n; ++i) {
        values[i] = static_cast<double>(i);
    }
    Id x = line(file, name, values, dcpl);
    check(H5DSset_scale(x, name), "making a scale");
    textAttr(x, "long_name", "Index");
    textAttr(x, "units", "1");
    return x;
}

}  // namespace

void writeLayoutMappings(const std::string& path, const LayoutForm& form, std::int64_t count)
{
    const auto n = static_cast<hsize_t>(count);
    Id fcpl(H5Pcreate(H5P_FILE_CREATE), H5Pclose, "fcpl");
    // Addresses are 8 bytes in every form; only the size of lengths follows form.lengthSize, and
    // damageMappingList reads 8-byte ones.
    check(H5Pset_sizes(fcpl, 8, form.lengthSize), "sizes");
    Id fapl(H5Pcreate(H5P_FILE_ACCESS), H5Pclose, "fapl");
    // Superblock 0 needs no setting, 1 and 2 come of file features that need them, and 3 or any
    // other number takes the latest format.
    switch (form.superblock) {
        case 0:
            break;
        case 1:
            // A chunk B-tree K other than 32 needs the version 1 superblock.
            check(H5Pset_istore_k(fcpl, 32000), "chunk B-tree K");
            break;
        case 2:
            if (form.objectHeader == 1) {
                // Free space kept in the file needs the version 2 superblock, not newer object
                // headers.
                check(H5Pset_file_space_strategy(fcpl, H5F_FSPACE_STRATEGY_FSM_AGGR, 1, 1),
                      "free-space strategy");
            } else {
                // A lowest bound of 1.8 gives the version 2 superblock with version 2 object
                // headers.
                check(H5Pset_libver_bounds(fapl, H5F_LIBVER_V18, H5F_LIBVER_LATEST), "libver");
            }
            break;
        default:
            check(H5Pset_libver_bounds(fapl, H5F_LIBVER_LATEST, H5F_LIBVER_LATEST), "libver");
            break;
    }
    Id f(H5Fcreate(path.c_str(), H5F_ACC_TRUNC, fcpl, fapl), H5Fclose, "creating the file");
    Id dcpl(H5Pcreate(H5P_DATASET_CREATE), H5Pclose, "dcpl");
    // The times and the attribute order go on this list, used for "v" alone; every other dataset
    // is made with "plain".
    check(H5Pset_obj_track_times(dcpl, form.times ? 1 : 0), "times");
    switch (form.order) {
        case LayoutForm::Order::None:
            break;
        case LayoutForm::Order::Tracked:
            check(H5Pset_attr_creation_order(dcpl, H5P_CRT_ORDER_TRACKED), "creation order");
            break;
        case LayoutForm::Order::Indexed:
            check(H5Pset_attr_creation_order(dcpl, H5P_CRT_ORDER_TRACKED | H5P_CRT_ORDER_INDEXED),
                  "creation order");
            break;
    }
    // "d" holds i + 1 at index i, so mapping i shows i + 1: count 3 gives d = 1, 2, 3.
    std::vector<double> values(n);
    for (hsize_t i = 0; i < n; ++i) {
        values[i] = static_cast<double>(i) + 1.0;
    }
    Id plain(H5Pcreate(H5P_DATASET_CREATE), H5Pclose, "dcpl");
    Id source = line(f, "d", values, plain);
    Id x = scaleOf(f, "x", n, plain);
    Id whole(H5Screate_simple(1, &n, nullptr), H5Sclose, "space");
    // Each pass replaces the selection with element i alone and adds one mapping from it to the
    // same element of "/d" in this file ("."): count 3 gives three one-value mappings, [0] to [0],
    // [1] to [1], [2] to [2].
    for (hsize_t i = 0; i < n; ++i) {
        const hsize_t one = 1;
        check(H5Sselect_hyperslab(whole, H5S_SELECT_SET, &i, nullptr, &one, nullptr), "place");
        check(H5Pset_virtual(dcpl, whole, ".", "/d", whole), "mapping");
    }
    // Count 0 adds no mapping, so the virtual layout is set here; "v" then holds no mappings and
    // reads only fill values.
    if (count == 0) {
        check(H5Pset_layout(dcpl, H5D_VIRTUAL), "virtual layout");
    }
    // A fresh space with all n values selected, since "whole" still selects only the last element.
    Id all(H5Screate_simple(1, &n, nullptr), H5Sclose, "space");
    Id v(H5Dcreate2(f, "v", H5T_IEEE_F64LE, all, H5P_DEFAULT, dcpl, H5P_DEFAULT), H5Dclose,
         "creating v");
    plotted(v, x, "Mapped", "V");
    // "sound" keeps the default layout over its own scale "t" of four values.
    Id t = scaleOf(f, "t", 4, plain);
    Id sound = line(f, "sound", {1.0, 2.0, 3.0, 4.0}, plain);
    plotted(sound, t, "Sound", "V");
}

void writeRowMappings(const std::string& path, std::int64_t rows, std::int64_t cols)
{
    const hsize_t dims[2] = {static_cast<hsize_t>(rows), static_cast<hsize_t>(cols)};
    Id f(H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT), H5Fclose,
         "creating the file");
    Id s(H5Screate_simple(2, dims, nullptr), H5Sclose, "space");
    std::vector<double> values(dims[0] * dims[1]);
    for (std::size_t i = 0; i < values.size(); ++i) {
        values[i] = static_cast<double>(i);
    }
    Id d(H5Dcreate2(f, "d", H5T_IEEE_F64LE, s, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), H5Dclose,
         "creating d");
    check(H5Dwrite(d, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, values.data()), "d");
    Id dcpl(H5Pcreate(H5P_DATASET_CREATE), H5Pclose, "dcpl");
    // "d" holds r * cols + c in row-major order; each pass selects row r and maps it to the same
    // row of "/d": rows 2, cols 3 give d = 0 .. 5, and mapping 1 shows 3, 4, 5.
    for (hsize_t r = 0; r < dims[0]; ++r) {
        const hsize_t start[2] = {r, 0};
        const hsize_t count[2] = {1, dims[1]};
        check(H5Sselect_hyperslab(s, H5S_SELECT_SET, start, nullptr, count, nullptr), "row");
        check(H5Pset_virtual(dcpl, s, ".", "/d", s), "mapping");
    }
    // "v" gets a fresh space, as s still selects the last row; it carries no scale or labels.
    Id all(H5Screate_simple(2, dims, nullptr), H5Sclose, "space");
    Id v(H5Dcreate2(f, "v", H5T_IEEE_F64LE, all, H5P_DEFAULT, dcpl, H5P_DEFAULT), H5Dclose,
         "creating v");
}

void writeNestedVirtual(const std::string& path, int depth)
{
    if (depth < 1) {
        throw std::invalid_argument("h5_writer: a nesting needs a virtual dataset");
    }
    Id f(H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT), H5Fclose,
         "creating the file");
    Id plain(H5Pcreate(H5P_DATASET_CREATE), H5Pclose, "dcpl");
    Id source = line(f, "d", {1.0, 2.0, 3.0, 4.0}, plain);
    const hsize_t n = 4;
    Id all(H5Screate_simple(1, &n, nullptr), H5Sclose, "space");
    const auto level = [](int k) { return k == 1 ? std::string("v") : "n" + std::to_string(k); };
    // Level k maps all four values of level k + 1, the deepest the plain "d": depth 3 gives "v"
    // from "/n2", "n2" from "/n3", "n3" from "/d". Each level is made before the one it maps, as a
    // mapping names its source only by path.
    for (int k = 1; k <= depth; ++k) {
        // A fresh list for each level, so each holds exactly one mapping.
        Id dcpl(H5Pcreate(H5P_DATASET_CREATE), H5Pclose, "dcpl");
        const std::string from = k == depth ? "/d" : "/" + level(k + 1);
        check(H5Pset_virtual(dcpl, all, ".", from.c_str(), all), "mapping");
        Id v(H5Dcreate2(f, level(k).c_str(), H5T_IEEE_F64LE, all, H5P_DEFAULT, dcpl, H5P_DEFAULT),
             H5Dclose, "creating " + level(k));
        // Only "v" gets the scale "x" and labels.
        if (k == 1) {
            Id x = scaleOf(f, "x", 4, plain);
            plotted(v, x, "Nested", "V");
        }
    }
    Id t = scaleOf(f, "t", 4, plain);
    Id sound = line(f, "sound", {1.0, 2.0, 3.0, 4.0}, plain);
    plotted(sound, t, "Sound", "V");
}

void addUserBlock(const std::string& path, std::int64_t bytes)
{
    // bytes & (bytes - 1) is zero only for powers of 2: 1024 passes, 1536 fails (1536 & 1535 =
    // 1024).
    if (bytes < 512 || (bytes & (bytes - 1)) != 0) {
        throw std::invalid_argument("h5_writer: a user block is 512 bytes or a larger power of 2");
    }
    std::string content;
    {
        std::ifstream in(path, std::ios::binary);
        content.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            throw std::runtime_error("h5_writer: reading " + path + " failed");
        }
    }
    // The block is the note followed by zeros up to `bytes`; the file's bytes follow unchanged, so
    // its superblock now starts at offset `bytes`.
    std::string block(static_cast<std::size_t>(bytes), '\0');
    const std::string note = "user block added after writing";
    block.replace(0, note.size(), note);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << block << content;
    if (!out.flush()) {
        throw std::runtime_error("h5_writer: writing " + path + " failed");
    }
}

void setSuperblockBase(const std::string& path, std::uint64_t base)
{
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::string signature("\x89HDF\r\n\x1a\n", 8);
    std::size_t at = 0;
    // The signature is looked for at 0, then 512, 1024, 2048, ..., where a user block may have
    // moved it; each place needs 32 bytes of file behind it.
    while (at + 32 <= bytes.size() && bytes.compare(at, 8, signature) != 0) {
        at = at == 0 ? 512 : at * 2;
    }
    // After the signature, byte 8 is the superblock's version and byte 13 the size of addresses;
    // they must be 0 and 8.
    if (at + 32 > bytes.size() || bytes[at + 8] != 0 || bytes[at + 13] != 8) {
        throw std::runtime_error("h5_writer: " + path +
                                 " has no version 0 superblock of 8-byte "
                                 "addresses");
    }
    // The base address fills bytes 24 to 31, least significant first: 0x200 becomes 00 02 00 00 00
    // 00 00 00.
    for (int i = 0; i < 8; ++i) {
        bytes[at + 24 + static_cast<std::size_t>(i)] = static_cast<char>((base >> (8 * i)) & 0xFF);
    }
    // The whole file is written back over itself at the same length.
    file.seekp(0);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file.flush()) {
        throw std::runtime_error("h5_writer: writing " + path + " failed");
    }
}

void damageMappingList(const std::string& path, std::int64_t count)
{
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Reads `size` bytes at `at` as a little-endian number, the last byte shifted in first.
    const auto number = [&](std::size_t at, int size) {
        std::uint64_t value = 0;
        for (int i = size; i-- > 0;) {
            value =
                (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
        }
        return value;
    };
    // Collections: "GCOL", version, reserved, size (16 bytes); objects: index, references,
    // reserved, size (16 bytes), data padded to 8. The list: version 0, then the count.
    for (std::size_t c = bytes.find("GCOL"); c != std::string::npos;
         c = bytes.find("GCOL", c + 1)) {
        // The collection's size, which counts its own 16-byte header.
        const std::uint64_t size = number(c + 8, 8);
        // An object is read only while its 16-byte header and the list's version and count (9
        // bytes) lie inside the collection, and the collection inside the file.
        for (std::size_t at = c + 16; at + 25 <= c + size && c + size <= bytes.size();) {
            const std::uint64_t objectSize = number(at + 8, 8);
            // Index 0 marks the free space at the collection's end, after which no object follows.
            if (number(at, 2) == 0) {
                break;
            }
            // A mapping list starts with version 0 and its 8-byte count; the first whose count
            // equals `count` is damaged and the file written back.
            if (bytes[at + 16] == 0 && number(at + 17, 8) == static_cast<std::uint64_t>(count)) {
                // The object's size becomes its collection's whole size, larger than the room left
                // after the object's start.
                for (int i = 0; i < 8; ++i) {
                    bytes[at + 8 + static_cast<std::size_t>(i)] =
                        static_cast<char>((size >> (8 * i)) & 0xFF);
                }
                file.seekp(0);
                file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
                if (!file.flush()) {
                    throw std::runtime_error("h5_writer: writing " + path + " failed");
                }
                return;
            }
            // The next object follows the header and the data padded to 8: a size of 13 moves on
            // by 16 + 16 = 32.
            at += 16 + (objectSize + 7) / 8 * 8;
        }
    }
    // No collection held a list of that count.
    throw std::runtime_error("h5_writer: no list of " + std::to_string(count) + " mappings in " +
                             path);
}

}  // namespace sorvan::h5w
