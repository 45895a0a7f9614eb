/*
 * Writes HDF5 files for tests, benchmarks and demos through the HDF5 C library and its high-level
 * dimension-scale calls. Small helpers in the anonymous namespace create files, dataspaces, string
 * types, datasets and attributes, and their dataset creation lists leave out modification times.
 * Fixture functions compose these helpers and are registered by name in the static table that
 * fixtureNames and writeFixture read. The other public writers take a path or a directory plus
 * sizes and build sets of files with virtual datasets, external and soft links, scales and large
 * arrays written block by block. A few of them write a sound file, let it close, then overwrite
 * bytes found by a unique marker, and the demo draws its values from a seeded generator so that
 * each seed and variant repeat.
 */
#include "tools/h5_writer/h5_writer.h"
#include "tools/h5_writer/h5_ids.h"

#include <hdf5.h>
#include <hdf5_hl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <utility>

namespace sorvan::h5w {

namespace {

// Opens with H5F_ACC_TRUNC, so an existing file at path is replaced rather than reported. Without
// latestFormat the access list keeps the library's default version bounds. The fixtures
// "many_earliest" and "many_latest" differ only in this flag.
Id createFile(const std::string& path, bool latestFormat = false)
{
    Id fapl(H5Pcreate(H5P_FILE_ACCESS), H5Pclose, "fapl");
    if (latestFormat) {
        // Indexed groups and dense attribute storage, whose native order is by name hash.
        check(H5Pset_libver_bounds(fapl, H5F_LIBVER_LATEST, H5F_LIBVER_LATEST), "libver");
    }
    return Id(H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, fapl), H5Fclose,
              "creating " + path);
}

// An empty dims gives a scalar dataspace of one element and rank 0, which is how the callers ask
// for a single value. An empty maxDims passes a null pointer, so the maximum extents equal dims
// and the dataset cannot grow. blockVirtual and "absurd" pass H5S_UNLIMITED to get an extendable
// one.
Id space(const std::vector<hsize_t>& dims, const std::vector<hsize_t>& maxDims = {})
{
    if (dims.empty()) {
        return Id(H5Screate(H5S_SCALAR), H5Sclose, "scalar dataspace");
    }
    return Id(H5Screate_simple(static_cast<int>(dims.size()), dims.data(),
                               maxDims.empty() ? nullptr : maxDims.data()),
              H5Sclose, "dataspace");
}

// Variable-length UTF-8 string type. Its memory form is one const char* per element, so data
// written with it must be an array of pointers, as in textListAttr and the "unset" attribute.
Id vlenString()
{
    Id t(H5Tcopy(H5T_C_S1), H5Tclose, "string type");
    check(H5Tset_size(t, H5T_VARIABLE), "string size");
    check(H5Tset_cset(t, H5T_CSET_UTF8), "string charset");
    return t;
}

// Each element is exactly `size` bytes, with no terminator needed. Callers therefore pass runs of
// bytes such as "ab\0\0cd\0\0", which is two 4-byte elements.
Id fixedString(std::size_t size, H5T_str_t pad)
{
    Id t(H5Tcopy(H5T_C_S1), H5Tclose, "string type");
    check(H5Tset_size(t, size), "string size");
    check(H5Tset_strpad(t, pad), "string padding");
    return t;
}

// Dataset creation properties without modification times, so that a file is written the same
// byte for byte on every run (damaged copies of it then replay exactly).
Id untimedCreation(hid_t dcpl = H5P_DEFAULT)
{
    // A given list is copied rather than changed, so the caller's chunk or filter settings stay as
    // they were. H5P_DEFAULT starts a fresh dataset-creation list instead of copying.
    Id copy(dcpl == H5P_DEFAULT ? H5Pcreate(H5P_DATASET_CREATE) : H5Pcopy(dcpl), H5Pclose, "dcpl");
    check(H5Pset_obj_track_times(copy, 0), "dataset times");
    return copy;
}

// A dataset written in one go; memType describes `data`.
Id dataset(hid_t loc, const std::string& name, hid_t fileType, hid_t memType,
           const std::vector<hsize_t>& dims, const void* data, hid_t dcpl = H5P_DEFAULT,
           const std::vector<hsize_t>& maxDims = {})
{
    Id s = space(dims, maxDims);
    Id props = untimedCreation(dcpl);
    Id ds(H5Dcreate2(loc, name.c_str(), fileType, s, H5P_DEFAULT, props, H5P_DEFAULT), H5Dclose,
          "creating dataset " + name);
    // A null data pointer leaves the dataset unwritten, so reads return the fill value. The
    // chunked giant datasets in fixtureHuge and writeLongNames rely on this to stay small on disk.
    if (data != nullptr) {
        check(H5Dwrite(ds, memType, H5S_ALL, H5S_ALL, H5P_DEFAULT, data), "writing " + name);
    }
    return ds;
}

// values must hold the product of dims elements. They are passed in memory as native double and
// converted by the library to fileType, so H5T_IEEE_F32LE or H5T_IEEE_F64BE stores
// single-precision or big-endian values from the same vector.
Id doubles(hid_t loc, const std::string& name, const std::vector<hsize_t>& dims,
           const std::vector<double>& values, hid_t fileType = H5T_IEEE_F64LE)
{
    return dataset(loc, name, fileType, H5T_NATIVE_DOUBLE, dims, values.data());
}

// Creates the attribute and writes it in one step, with the same convention as dataset: empty dims
// gives a scalar, and data must already be laid out in memType. A name already present on obj
// makes H5Acreate2 fail, which is why the "s_enum" case deletes "long_name" first.
void attribute(hid_t obj, const std::string& name, hid_t fileType, hid_t memType,
               const std::vector<hsize_t>& dims, const void* data)
{
    Id s = space(dims);
    Id a(H5Acreate2(obj, name.c_str(), fileType, s, H5P_DEFAULT, H5P_DEFAULT), H5Aclose,
         "creating attribute " + name);
    check(H5Awrite(a, memType, data), "writing attribute " + name);
}

void textListAttr(hid_t obj, const std::string& name, const std::vector<std::string>& values)
{
    Id t = vlenString();
    // The pointers point into `values`, which lives until the write inside this call. An empty
    // list gives a one-dimensional attribute of zero elements.
    std::vector<const char*> ptrs;
    for (const auto& v : values) {
        ptrs.push_back(v.c_str());
    }
    attribute(obj, name, t, t, {ptrs.size()}, ptrs.data());
}

void fixedTextAttr(hid_t obj, const std::string& name, const std::string& bytes, H5T_str_t pad)
{
    // The type's size is bytes.size(), so embedded NULs count only when the string was built with
    // an explicit length, as with std::string("volts\0\0\0", 8). A plain literal would stop at its
    // first NUL.
    Id t = fixedString(bytes.size(), pad);
    attribute(obj, name, t, t, {}, bytes.data());
}

template <typename T>
void numberAttr(hid_t obj, const std::string& name, hid_t type, const std::vector<T>& values,
                bool scalar)
{
    // With scalar set the dataspace holds one element, so only values[0] is stored. Otherwise all
    // values form a one-dimensional attribute. `type` serves as both file and memory type, so T
    // must match it.
    attribute(obj, name, type, type,
              scalar ? std::vector<hsize_t>{} : std::vector<hsize_t>{values.size()}, values.data());
}

void refAttr(hid_t obj, const std::string& name, hid_t file, const std::vector<std::string>& paths,
             bool scalar)
{
    // Each path must name an object that already exists in `file`, because H5Rcreate resolves it
    // at this point. That is why callers create "/holder", "/grp" and the named type before
    // allClassAttrs. With scalar set, only the first reference is stored.
    std::vector<hobj_ref_t> refs(paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        check(H5Rcreate(&refs[i], file, paths[i].c_str(), H5R_OBJECT, -1), "reference " + paths[i]);
    }
    attribute(obj, name, H5T_STD_REF_OBJ, H5T_STD_REF_OBJ,
              scalar ? std::vector<hsize_t>{} : std::vector<hsize_t>{refs.size()}, refs.data());
}

void labels(hid_t obj, const std::string& longName, const std::string& units)
{
    textAttr(obj, "long_name", longName);
    textAttr(obj, "units", units);
}

// Writes values as a one-dimensional double dataset and marks it a dimension scale named after
// itself, then labels it. With withUnits false there is no "units" attribute at all. That differs
// from the empty "units" given by writeManySources's "Index" scale.
Id scale(hid_t file, const std::string& name, const std::vector<double>& values,
         const std::string& longName, const std::string& units, bool withUnits = true)
{
    Id ds = doubles(file, name, {values.size()}, values);
    check(H5DSset_scale(ds, name.c_str()), "making " + name + " a scale");
    textAttr(ds, "long_name", longName);
    if (withUnits) {
        textAttr(ds, "units", units);
    }
    return ds;
}

void attach(hid_t ds, hid_t scaleDs, unsigned dim)
{
    // dim is the zero-based dimension of ds. Attaching a second scale to the same dim, as "c" in
    // fixtureScales does, adds it beside the first rather than replacing it.
    check(H5DSattach_scale(ds, scaleDs, dim), "attaching a scale");
}

// For example, ramp(4, 1.0e3, 1.0e3) gives 1000, 2000, 3000, 4000. Each value is computed from i
// rather than summed, so no rounding error builds up along long ramps.
std::vector<double> ramp(std::size_t n, double start, double step)
{
    std::vector<double> v(n);
    for (std::size_t i = 0; i < n; ++i) {
        v[i] = start + step * static_cast<double>(i);
    }
    return v;
}

// Commits a copy of the native int type under `name`, which makes it an object that references can
// point to, as "/t_named" and "/T" do.
Id namedType(hid_t file, const std::string& name)
{
    Id t(H5Tcopy(H5T_NATIVE_INT), H5Tclose, "named type");
    check(H5Tcommit2(file, name.c_str(), t, H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT),
          "committing " + name);
    return t;
}

// Attributes of every class the reader meets, on one object.
void allClassAttrs(hid_t obj, hid_t file, const std::string& datasetPath,
                   const std::string& groupPath, const std::string& typePath)
{
    // The unsigned values are the largest of their widths, and i64s holds a negative entry, so a
    // reader's conversions are tested at their limits.
    numberAttr<std::int32_t>(obj, "i32", H5T_NATIVE_INT32, {-5}, true);
    numberAttr<std::int64_t>(obj, "i64s", H5T_NATIVE_INT64, {1, -2, 3}, false);
    numberAttr<std::uint32_t>(obj, "u32", H5T_NATIVE_UINT32, {4294967295u}, true);
    numberAttr<std::uint64_t>(obj, "u64", H5T_NATIVE_UINT64, {18446744073709551615ull}, true);
    numberAttr<std::int16_t>(obj, "i16", H5T_NATIVE_INT16, {3}, true);
    numberAttr<double>(obj, "f64s", H5T_NATIVE_DOUBLE, {0.5, 1.5, -2.5}, false);
    numberAttr<float>(obj, "f32", H5T_NATIVE_FLOAT, {0.25f}, true);
    // The same 8 bytes are stored under two paddings, next to a space-padded text, so a reader's
    // trimming can be checked for each padding.
    fixedTextAttr(obj, "fixed_nullpad", std::string("volts\0\0\0", 8), H5T_STR_NULLPAD);
    fixedTextAttr(obj, "fixed_nullterm", std::string("volts\0\0\0", 8), H5T_STR_NULLTERM);
    fixedTextAttr(obj, "fixed_spacepad", "mV      ", H5T_STR_SPACEPAD);
    {
        Id t = fixedString(4, H5T_STR_NULLPAD);
        // Two 4-byte elements come from one literal: "ab" and "cd", each padded with NULs.
        attribute(obj, "fixed_list", t, t, {2}, "ab\0\0cd\0\0");
    }
    textAttr(obj, "long_name", "Bias voltage");
    textAttr(obj, "unit_utf8", "\xC2\xB5V \xCE\xA9");
    textListAttr(obj, "labels", {"x", "y", "z"});
    {
        Id t = vlenString();
        // A null pointer in a variable-length string gives an attribute that exists but holds no
        // text.
        const char* unset = nullptr;
        attribute(obj, "unset", t, t, {}, &unset);
    }
    {
        // Member offsets come from HOFFSET, so the type matches the struct's layout, including the
        // padding between the int32 and the double.
        struct Ab
        {
            std::int32_t a;
            double b;
        };
        Id t(H5Tcreate(H5T_COMPOUND, sizeof(Ab)), H5Tclose, "compound");
        check(H5Tinsert(t, "a", HOFFSET(Ab, a), H5T_NATIVE_INT32), "member a");
        check(H5Tinsert(t, "b", HOFFSET(Ab, b), H5T_NATIVE_DOUBLE), "member b");
        Ab one{7, 2.5};
        attribute(obj, "cmpd", t, t, {}, &one);
        Ab two[2] = {{1, 0.5}, {2, -1.0}};
        attribute(obj, "cmpds", t, t, {2}, two);
    }
    {
        struct Inner
        {
            std::int32_t a;
            const char* s;
        };
        struct Outer
        {
            Inner inner;
            hobj_ref_t ref;
        };
        // A compound nested inside a compound, with a variable-length string and an object
        // reference among its members. The reference is filled in after the initializer because it
        // can only be created through the library.
        Id str = vlenString();
        Id inner(H5Tcreate(H5T_COMPOUND, sizeof(Inner)), H5Tclose, "compound");
        check(H5Tinsert(inner, "a", HOFFSET(Inner, a), H5T_NATIVE_INT32), "member a");
        check(H5Tinsert(inner, "s", HOFFSET(Inner, s), str), "member s");
        Id outer(H5Tcreate(H5T_COMPOUND, sizeof(Outer)), H5Tclose, "compound");
        check(H5Tinsert(outer, "inner", HOFFSET(Outer, inner), inner), "member inner");
        check(H5Tinsert(outer, "ref", HOFFSET(Outer, ref), H5T_STD_REF_OBJ), "member ref");
        Outer v{{-3, "nested text"}, 0};
        // datasetPath must already name an object in file, or H5Rcreate fails.
        check(H5Rcreate(&v.ref, file, datasetPath.c_str(), H5R_OBJECT, -1), "reference");
        attribute(obj, "nested", outer, outer, {}, &v);
    }
    refAttr(obj, "ref_ds", file, {datasetPath}, true);
    refAttr(obj, "ref_grp", file, {groupPath}, true);
    refAttr(obj, "refs", file, {datasetPath, groupPath}, false);
    refAttr(obj, "ref_type", file, {typePath}, true);
    {
        Id t(H5Tenum_create(H5T_NATIVE_INT), H5Tclose, "enum");
        int v = 0;
        check(H5Tenum_insert(t, "OFF", &v), "enum OFF");
        v = 1;
        check(H5Tenum_insert(t, "ON", &v), "enum ON");
        // After the two inserts v is 1, so the stored value is the member named ON.
        attribute(obj, "enum", t, t, {}, &v);
    }
    {
        const hsize_t n = 3;
        // An array type of three int32, written as one scalar element. This differs from "rank2",
        // which is a 2 x 2 dataspace of plain int32.
        Id t(H5Tarray_create2(H5T_NATIVE_INT32, 1, &n), H5Tclose, "array type");
        const std::int32_t v[3] = {1, 2, 3};
        attribute(obj, "arr", t, t, {}, v);
    }
    {
        const std::int32_t v[4] = {1, 2, 3, 4};
        attribute(obj, "rank2", H5T_NATIVE_INT32, H5T_NATIVE_INT32, {2, 2}, v);
    }
    {
        // Two sequences, of lengths 3 and 1. Each hvl_t holds a length and a pointer into the
        // local arrays, which live until the write in this block.
        Id t(H5Tvlen_create(H5T_NATIVE_INT32), H5Tclose, "vlen type");
        std::int32_t first[3] = {1, 2, 3};
        std::int32_t second[1] = {4};
        hvl_t v[2] = {{3, first}, {1, second}};
        attribute(obj, "vlen_ints", t, t, {2}, v);
    }
    {
        Id str = vlenString();
        // A sequence of variable-length strings: one element that holds both pointers of texts.
        Id t(H5Tvlen_create(str), H5Tclose, "vlen type");
        const char* texts[2] = {"a", "bc"};
        hvl_t v[1] = {{2, texts}};
        attribute(obj, "vlen_texts", t, t, {1}, v);
    }
    {
        Id t(H5Tcopy(H5T_NATIVE_B8), H5Tclose, "bitfield");
        const std::uint8_t v = 5;
        attribute(obj, "bits", t, t, {}, &v);
    }
    {
        Id t(H5Tcreate(H5T_OPAQUE, 4), H5Tclose, "opaque");
        check(H5Tset_tag(t, "blob"), "opaque tag");
        attribute(obj, "blob", t, t, {}, "\1\2\3\4");
    }
    {
        // A region reference needs the dataset open and a selection on a copy of its dataspace.
        // Everything is selected, so the region covers the whole object at datasetPath, which must
        // therefore be a dataset, not a group.
        hdset_reg_ref_t ref;
        Id ds(H5Dopen2(file, datasetPath.c_str(), H5P_DEFAULT), H5Dclose, "open for region");
        Id sp(H5Dget_space(ds), H5Sclose, "region space");
        check(H5Sselect_all(sp), "select all");
        check(H5Rcreate(&ref, file, datasetPath.c_str(), H5R_DATASET_REGION, sp), "region ref");
        attribute(obj, "ref_region", H5T_STD_REF_DSETREG, H5T_STD_REF_DSETREG, {}, &ref);
    }
}

// The root holds a member of each kind a listing meets. These are datasets at two depths under
// group "a", a scalar int32 "c", a committed type, and a soft link whose target "/nowhere" does
// not exist. There is also "b_again", a second hard link to the object "b".
void fixtureMembers(const std::string& path)
{
    Id f = createFile(path);
    doubles(f, "b", {3}, {1.0, 2.0, 3.0});
    {
        Id g(H5Gcreate2(f, "a", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), H5Gclose, "group a");
        doubles(g, "x", {2}, {10.0, 20.0});
        Id inner(H5Gcreate2(g, "inner", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), H5Gclose,
                 "group inner");
        doubles(inner, "deep", {1}, {5.0});
        textAttr(g, "purpose", "grouping");
    }
    const std::int32_t seven = 7;
    dataset(f, "c", H5T_STD_I32LE, H5T_NATIVE_INT32, {}, &seven);
    namedType(f, "t_named");
    check(H5Lcreate_soft("/nowhere", f, "dangling", H5P_DEFAULT, H5P_DEFAULT), "soft link");
    check(H5Lcreate_hard(f, "b", f, "b_again", H5P_DEFAULT, H5P_DEFAULT), "hard link");
}

// One dataset per stored type, including a big-endian double and lists that contain NaN. "empty"
// has zero elements along one dimension, while "null_space" has a null dataspace and so no
// elements at all.
void fixtureTypes(const std::string& path)
{
    Id f = createFile(path);
    doubles(f, "f64", {2, 3}, ramp(6, 0.5, 1.0));
    const std::vector<float> f32 = {1.5f, -2.25f, 3.0e-3f, 1.0e30f};
    dataset(f, "f32", H5T_IEEE_F32LE, H5T_NATIVE_FLOAT, {4}, f32.data());
    const std::vector<std::int32_t> i32 = {-1, 0, 2147483647};
    dataset(f, "i32", H5T_STD_I32LE, H5T_NATIVE_INT32, {3}, i32.data());
    const std::vector<std::int64_t> i64 = {-4611686018427387904LL, 5};
    dataset(f, "i64", H5T_STD_I64LE, H5T_NATIVE_INT64, {2}, i64.data());
    const std::vector<std::uint32_t> u32 = {4294967295u, 1u};
    dataset(f, "u32", H5T_STD_U32LE, H5T_NATIVE_UINT32, {2}, u32.data());
    const std::vector<std::uint64_t> u64 = {18446744073709551615ull};
    dataset(f, "u64", H5T_STD_U64LE, H5T_NATIVE_UINT64, {1}, u64.data());
    const std::vector<std::int16_t> i16 = {1, -2};
    dataset(f, "i16", H5T_STD_I16LE, H5T_NATIVE_INT16, {2}, i16.data());
    {
        Id t = fixedString(8, H5T_STR_NULLPAD);
        // Two 8-byte null-padded strings; the second uses five of its eight bytes.
        dataset(f, "str8", t, t, {2}, "abc\0\0\0\0\0defgh\0\0\0");
    }
    {
        // An 8-byte compound of two int32 at offsets 0 and 4. Its one element is written from the
        // two ints of v.
        Id t(H5Tcreate(H5T_COMPOUND, 8), H5Tclose, "compound");
        check(H5Tinsert(t, "a", 0, H5T_NATIVE_INT32), "member a");
        check(H5Tinsert(t, "b", 4, H5T_NATIVE_INT32), "member b");
        const std::int32_t v[2] = {1, 2};
        dataset(f, "cmpd8", t, t, {1}, v);
    }
    const std::int32_t scalar = 42;
    dataset(f, "scalar_int", H5T_STD_I32LE, H5T_NATIVE_INT32, {}, &scalar);
    doubles(f, "be_f64", {2}, {1.25, -8.5}, H5T_IEEE_F64BE);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    doubles(f, "nan_f64", {5}, {nan, 2.0, -3.5, nan, 0.25});
    doubles(f, "all_nan", {2}, {nan, nan});
    dataset(f, "empty", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, {0}, nullptr);
    {
        // Created with a null dataspace and never written, since there is no element to write.
        Id s(H5Screate(H5S_NULL), H5Sclose, "null space");
        Id props = untimedCreation();
        Id ds(H5Dcreate2(f, "null_space", H5T_IEEE_F64LE, s, H5P_DEFAULT, props, H5P_DEFAULT),
              H5Dclose, "null dataset");
    }
}

// The targets of the references are created first. allClassAttrs then puts the same attributes on
// the dataset "holder" and on the root group, so every class appears both on a dataset and on a
// group.
void fixtureAttrs(const std::string& path)
{
    Id f = createFile(path);
    Id holder = doubles(f, "holder", {2}, {1.0, 2.0});
    Id g(H5Gcreate2(f, "grp", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), H5Gclose, "group grp");
    doubles(g, "inside", {1}, {3.0});
    namedType(f, "t_named");
    allClassAttrs(holder, f, "/holder", "/grp", "/t_named");
    allClassAttrs(f, f, "/holder", "/grp", "/t_named");
}

// "a" is 3 x 4, with t (3 values) on dimension 0 and f (4 values) on dimension 1. "c" has two
// scales, f and s2, both of length 4, on its one dimension. "RAW_b" and "raw_lower" differ only in
// the case of their prefix, and "x" has labels but no scale.
void fixtureScales(const std::string& path)
{
    Id f = createFile(path);
    Id t = scale(f, "t", {0.0, 0.1, 0.2}, "Time", "s");
    Id fr = scale(f, "f", {1.0, 2.0, 3.0, 4.0}, "Frequency", "Hz");
    Id s2 = scale(f, "s2", {7.0, 8.0, 9.0, 10.0}, "Second scale", "au");
    {
        Id a = doubles(f, "a", {3, 4}, ramp(12, 0.0, 1.0));
        labels(a, "Signal", "V");
        attach(a, t, 0);
        attach(a, fr, 1);
    }
    {
        Id c = doubles(f, "c", {4}, {4.0, 3.0, 2.0, 1.0});
        labels(c, "Power", "W");
        attach(c, fr, 0);
        attach(c, s2, 0);
    }
    {
        Id raw = doubles(f, "RAW_b", {3}, {1.0, 0.0, 1.0});
        labels(raw, "Raw b", "counts");
        attach(raw, t, 0);
    }
    {
        Id raw = doubles(f, "raw_lower", {3}, {2.0, 2.0, 2.0});
        labels(raw, "Lower raw", "counts");
        attach(raw, t, 0);
    }
    {
        Id x = doubles(f, "x", {2}, {9.0, 9.0});
        labels(x, "Unscaled", "V");
    }
}

// "mismatch" has 5 values over a 3-value scale, and "missing_units" sits on a scale without a
// "units" attribute. "no_labels" has neither "long_name" nor "units" of its own.
void fixtureBadScales(const std::string& path)
{
    Id f = createFile(path);
    Id shortScale = scale(f, "short", {0.0, 1.0, 2.0}, "Short", "s");
    Id noUnits = scale(f, "nounits", {0.0, 1.0, 2.0, 3.0, 4.0}, "No units", "", false);
    {
        Id d = doubles(f, "mismatch", {5}, ramp(5, 1.0, 1.0));
        labels(d, "Mismatch", "V");
        attach(d, shortScale, 0);
    }
    {
        Id d = doubles(f, "missing_units", {5}, ramp(5, 1.0, 1.0));
        labels(d, "Missing units", "V");
        attach(d, noUnits, 0);
    }
    {
        Id d = doubles(f, "no_labels", {5}, ramp(5, 1.0, 1.0));
        attach(d, noUnits, 0);
    }
}

// What the data explorer meets in one file: a line, a map over t and f, a cube, a dataset without
// "units", one whose scale is shorter than its data, a "RAW" one and one without scales.
void fixtureExplorer(const std::string& path)
{
    Id f = createFile(path);
    Id t = scale(f, "t", ramp(6, 0.0, 0.5), "Time", "s");
    Id fr = scale(f, "f", ramp(4, 1.0e3, 1.0e3), "Frequency", "Hz");
    Id z = scale(f, "z", ramp(3, -1.0, 1.0), "Height", "m");
    Id shortScale = scale(f, "t_short", ramp(4, 0.0, 0.5), "Short time", "s");
    {
        std::vector<double> v(6);
        for (std::size_t i = 0; i < v.size(); ++i) {
            v[i] = std::sin(0.8 * static_cast<double>(i));
        }
        Id d = doubles(f, "line", {6}, v);
        labels(d, "Signal", "V");
        attach(d, t, 0);
    }
    {
        std::vector<double> v(6 * 4);
        for (std::size_t i = 0; i < v.size(); ++i) {
            // The values cycle through 0 to 10 in a scrambled order: i = 0, 1, 2 give 0, 7 and 14
            // % 11 = 3.
            v[i] = static_cast<double>((i * 7) % 11);
        }
        Id d = doubles(f, "map", {6, 4}, v);
        labels(d, "Power", "W");
        attach(d, t, 0);
        attach(d, fr, 1);
    }
    {
        // Rank 3, with z (3), t (6) and f (4) on dimensions 0, 1 and 2. Its 72 values rise by 0.25
        // in storage order.
        Id d = doubles(f, "cube", {3, 6, 4}, ramp(3 * 6 * 4, 0.0, 0.25));
        labels(d, "Density", "kg/m3");
        attach(d, z, 0);
        attach(d, t, 1);
        attach(d, fr, 2);
    }
    {
        // Only "long_name" is set, so this dataset lacks "units".
        Id d = doubles(f, "no_units", {6}, ramp(6, 1.0, 1.0));
        textAttr(d, "long_name", "Unitless");
        attach(d, t, 0);
    }
    {
        // Six values over the four-value scale t_short.
        Id d = doubles(f, "short_scale", {6}, ramp(6, 2.0, -1.0));
        labels(d, "Drift", "V");
        attach(d, shortScale, 0);
    }
    {
        Id d = doubles(f, "RAW_counts", {6}, {3.0, 1.0, 4.0, 1.0, 5.0, 9.0});
        labels(d, "Counts", "counts");
        attach(d, t, 0);
    }
    {
        Id d = doubles(f, "plain", {3}, {1.0, 2.0, 3.0});
        labels(d, "Plain", "V");
    }
}

// Root datasets whose "DIMENSION_LIST", labels or values are of kinds the explorer cannot use,
// one kind each, beside one that is fine ("fine"): each tile must say what is wrong and where.
void fixtureOddAttributes(const std::string& path)
{
    Id f = createFile(path);
    Id t = scale(f, "t", ramp(3, 0.0, 0.5), "Time", "s");
    {
        Id g(H5Gcreate2(f, "g", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), H5Gclose, "group g");
    }
    Id named = namedType(f, "T");
    // One type serves every DIMENSION_LIST built here from variable-length lists of object
    // references. The cases that do not use references build their own types below.
    Id refLists(H5Tvlen_create(H5T_STD_REF_OBJ), H5Tclose, "vlen of references");
    // A dataset of three values with its labels, its DIMENSION_LIST left to the caller.
    const auto plain = [&](const std::string& name) {
        Id d = doubles(f, name, {3}, {1.0, 2.0, 3.0});
        labels(d, "Signal", "V");
        return d;
    };
    // A DIMENSION_LIST of one variable-length list per entry, of references to these paths.
    const auto referenceLists = [&](hid_t d, const std::vector<std::vector<std::string>>& paths) {
        // refs keeps the reference arrays alive until the write at the end. Each lists[i] points
        // into refs[i] only after its inner loop has finished, so no later push_back moves the
        // data it points to. An empty path list gives a sequence of length 0 with a null pointer,
        // which "dl_no_scale" needs.
        std::vector<std::vector<hobj_ref_t>> refs(paths.size());
        std::vector<hvl_t> lists(paths.size());
        for (std::size_t i = 0; i < paths.size(); ++i) {
            for (const std::string& p : paths[i]) {
                hobj_ref_t ref;
                check(H5Rcreate(&ref, f, p.c_str(), H5R_OBJECT, -1), "reference " + p);
                refs[i].push_back(ref);
            }
            lists[i] = {refs[i].size(), refs[i].empty() ? nullptr : refs[i].data()};
        }
        attribute(d, "DIMENSION_LIST", refLists, refLists, {lists.size()}, lists.data());
    };
    {
        // The one valid case: a real dimension scale attached through the library.
        Id d = plain("fine");
        attach(d, t, 0);
    }
    {
        Id d = plain("dl_float");
        const double v[2] = {0.5, 1.5};
        // Doubles of rank 2 stored under the scale attribute's name.
        attribute(d, "DIMENSION_LIST", H5T_NATIVE_DOUBLE, H5T_NATIVE_DOUBLE, {1, 2}, v);
    }
    {
        Id d = plain("dl_ints");
        // A single int32 where references are expected.
        numberAttr<std::int32_t>(d, "DIMENSION_LIST", H5T_NATIVE_INT32, {7}, false);
    }
    {
        Id d = plain("dl_text");
        textAttr(d, "DIMENSION_LIST", "t");
    }
    {
        Id d = plain("dl_enum");
        Id e(H5Tenum_create(H5T_NATIVE_INT), H5Tclose, "enum");
        int v = 0;
        check(H5Tenum_insert(e, "OFF", &v), "enum OFF");
        attribute(d, "DIMENSION_LIST", e, e, {}, &v);
    }
    {
        // The right list type but a null dataspace, created and never written, so the attribute
        // holds no entries.
        Id d = plain("dl_null");
        Id s(H5Screate(H5S_NULL), H5Sclose, "null dataspace");
        Id a(H5Acreate2(d, "DIMENSION_LIST", refLists, s, H5P_DEFAULT, H5P_DEFAULT), H5Aclose,
             "creating DIMENSION_LIST");
    }
    {
        // A scalar holding one list, instead of one list per dimension.
        Id d = plain("dl_scalar_list");
        hobj_ref_t ref;
        check(H5Rcreate(&ref, f, "/t", H5R_OBJECT, -1), "reference /t");
        hvl_t one = {1, &ref};
        attribute(d, "DIMENSION_LIST", refLists, refLists, {}, &one);
    }
    {
        // Plain object references, without the variable-length lists around them.
        Id d = plain("dl_plain_refs");
        refAttr(d, "DIMENSION_LIST", f, {"/t"}, false);
    }
    {
        Id d = plain("dl_region");
        hdset_reg_ref_t ref;
        Id sp(H5Dget_space(t), H5Sclose, "region space");
        check(H5Sselect_all(sp), "select all");
        check(H5Rcreate(&ref, f, "/t", H5R_DATASET_REGION, sp), "region ref");
        attribute(d, "DIMENSION_LIST", H5T_STD_REF_DSETREG, H5T_STD_REF_DSETREG, {}, &ref);
    }
    {
        Id d = plain("dl_vlen_ints");
        Id v(H5Tvlen_create(H5T_NATIVE_INT32), H5Tclose, "vlen of integers");
        std::int32_t values[2] = {1, 2};
        hvl_t one = {2, values};
        attribute(d, "DIMENSION_LIST", v, v, {1}, &one);
    }
    {
        // Two entries for a dataset of rank 1.
        Id d = plain("dl_two_entries");
        referenceLists(d, {{"/t"}, {"/t"}});
    }
    {
        Id d = plain("dl_no_scale");
        referenceLists(d, {{}});
    }
    {
        Id d = plain("dl_group");
        // The reference resolves, but to the group "/g" rather than a dataset.
        referenceLists(d, {{"/g"}});
    }
    {
        Id d = plain("dl_named_type");
        // The reference resolves to the committed type "/T".
        referenceLists(d, {{"/T"}});
    }
    {
        // From here on the scale links are sound and the labels are not. The cases are an int16
        // "long_name", a 2 x 2 list of strings, a list of fixed strings, and a compound or an
        // array as "units".
        Id d = doubles(f, "label_i16", {3}, {1.0, 2.0, 3.0});
        numberAttr<std::int16_t>(d, "long_name", H5T_NATIVE_INT16, {3}, true);
        textAttr(d, "units", "V");
        attach(d, t, 0);
    }
    {
        Id d = doubles(f, "label_rank2", {3}, {1.0, 2.0, 3.0});
        Id s = vlenString();
        const char* texts[4] = {"a", "b", "c", "d"};
        attribute(d, "long_name", s, s, {2, 2}, texts);
        textAttr(d, "units", "V");
        attach(d, t, 0);
    }
    {
        Id d = doubles(f, "label_fixed_list", {3}, {1.0, 2.0, 3.0});
        textAttr(d, "long_name", "Signal");
        Id s = fixedString(4, H5T_STR_NULLPAD);
        attribute(d, "units", s, s, {2}, "ab\0\0cd\0\0");
        attach(d, t, 0);
    }
    {
        struct Ab
        {
            std::int32_t a;
            double b;
        };
        Id d = doubles(f, "label_compound", {3}, {1.0, 2.0, 3.0});
        textAttr(d, "long_name", "Signal");
        Id c(H5Tcreate(H5T_COMPOUND, sizeof(Ab)), H5Tclose, "compound");
        check(H5Tinsert(c, "a", HOFFSET(Ab, a), H5T_NATIVE_INT32), "member a");
        check(H5Tinsert(c, "b", HOFFSET(Ab, b), H5T_NATIVE_DOUBLE), "member b");
        const Ab one{7, 2.5};
        attribute(d, "units", c, c, {}, &one);
        attach(d, t, 0);
    }
    {
        Id d = doubles(f, "label_array", {3}, {1.0, 2.0, 3.0});
        textAttr(d, "long_name", "Signal");
        const hsize_t n = 3;
        Id a(H5Tarray_create2(H5T_NATIVE_INT32, 1, &n), H5Tclose, "array type");
        const std::int32_t v[3] = {1, 2, 3};
        attribute(d, "units", a, a, {}, v);
        attach(d, t, 0);
    }
    {
        Id s = scale(f, "s_enum", ramp(3, 0.0, 1.0), "Enum", "s");
        // scale has already written a text "long_name", which is deleted so that an enum attribute
        // of the same name can be created.
        check(H5Adelete(s, "long_name"), "deleting long_name");
        Id e(H5Tenum_create(H5T_NATIVE_INT), H5Tclose, "enum");
        int v = 1;
        check(H5Tenum_insert(e, "ON", &v), "enum ON");
        attribute(s, "long_name", e, e, {}, &v);
        Id d = plain("scale_label_enum");
        attach(d, s, 0);
    }
    {
        // Marked as a scale though it has rank 2, then attached to dimension 0 of a rank-1
        // dataset.
        Id s = doubles(f, "s_2d", {2, 2}, {0.0, 1.0, 2.0, 3.0});
        check(H5DSset_scale(s, "s_2d"), "making s_2d a scale");
        labels(s, "Grid", "m");
        Id d = plain("scale_2d");
        attach(d, s, 0);
    }
    {
        const std::int16_t v[3] = {0, 1, 2};
        // An int16 scale instead of a double one.
        Id s = dataset(f, "s_i16", H5T_STD_I16LE, H5T_NATIVE_INT16, {3}, v);
        check(H5DSset_scale(s, "s_i16"), "making s_i16 a scale");
        labels(s, "Index", "1");
        Id d = plain("scale_i16");
        attach(d, s, 0);
    }
    {
        // Fixed-string values: three 8-byte elements "a", "b" and "c", with an empty "units".
        Id s = fixedString(8, H5T_STR_NULLPAD);
        Id d =
            dataset(f, "values_text", s, s, {3}, "a\0\0\0\0\0\0\0b\0\0\0\0\0\0\0c\0\0\0\0\0\0\0");
        labels(d, "Texts", "");
        attach(d, t, 0);
    }
}

// Declared sizes far beyond memory, none of them written. Only "ok" holds values.
void fixtureHuge(const std::string& path)
{
    Id f = createFile(path);
    {
        // 2^31 elements declared, none written: the file stays small.
        Id dcpl(H5Pcreate(H5P_DATASET_CREATE), H5Pclose, "dcpl");
        const hsize_t chunk[2] = {1024, 1024};
        check(H5Pset_chunk(dcpl, 2, chunk), "chunk");
        dataset(f, "huge", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, {65536, 32768}, nullptr, dcpl);
    }
    {
        Id dcpl(H5Pcreate(H5P_DATASET_CREATE), H5Pclose, "dcpl");
        const hsize_t chunk[1] = {4096};
        check(H5Pset_chunk(dcpl, 1, chunk), "chunk");
        // 2^50 floats with an unlimited maximum extent. A dataset that may grow has to be chunked,
        // so the chunk setting comes first.
        dataset(f, "absurd", H5T_IEEE_F32LE, H5T_NATIVE_FLOAT, {hsize_t{1} << 50}, nullptr, dcpl,
                {H5S_UNLIMITED});
    }
    {
        Id dcpl(H5Pcreate(H5P_DATASET_CREATE), H5Pclose, "dcpl");
        const hsize_t chunk[3] = {1, 1024, 1024};
        check(H5Pset_chunk(dcpl, 3, chunk), "chunk");
        // The product of the extents overflows 64 bits.
        dataset(f, "overflow", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE,
                {hsize_t{1} << 30, hsize_t{1} << 30, hsize_t{1} << 20}, nullptr, dcpl);
    }
    // The one dataset here with written values, so a reader can show it beside the oversized ones.
    doubles(f, "ok", {2}, {1.0, 2.0});
}

// The group name, the dataset name and the attribute value all contain multi-byte UTF-8 sequences.
void fixtureUtf8(const std::string& path)
{
    Id f = createFile(path);
    Id g(H5Gcreate2(f, "Messung_\xC2\xB5", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), H5Gclose,
         "utf8 group");
    Id d = doubles(g, "Spannung_\xCE\xA9", {2}, {1.0, 2.0});
    textAttr(d, "Einheit", "\xC2\xB5V");
}

void fixtureScalarAttrs(const std::string& path)
{
    // A root with a single dataset and one attribute each: for counting open objects.
    Id f = createFile(path);
    Id d = doubles(f, "d", {3}, {1.0, 2.0, 3.0});
    textAttr(d, "long_name", "D");
}

// Many members and attributes, created out of name order ("m" + a scrambled number), in the
// oldest or the latest file format.
void fixtureMany(const std::string& path, bool latestFormat)
{
    Id f = createFile(path, latestFormat);
    Id holder = doubles(f, "holder", {1}, {0.0});
    // Since 17 and 40 share no factor, (i * 17) % 40 visits each of 0 to 39 exactly once: i = 0,
    // 1, 2, 3 give 0, 17, 34, 11. The same holds for 7 and 30 below.
    for (int i = 0; i < 40; ++i) {
        const int k = (i * 17) % 40;
        numberAttr<std::int32_t>(holder, "m" + std::to_string(k), H5T_NATIVE_INT32, {k}, true);
    }
    for (int i = 0; i < 30; ++i) {
        const int k = (i * 7) % 30;
        // Each k divisible by 5 (0, 5, ..., 25, six in all) becomes a group. The other 24 become
        // doubles datasets, all named "m" + k in the root beside "holder".
        if (k % 5 == 0) {
            Id g(H5Gcreate2(f, ("m" + std::to_string(k)).c_str(), H5P_DEFAULT, H5P_DEFAULT,
                            H5P_DEFAULT),
                 H5Gclose, "group");
        } else {
            doubles(f, "m" + std::to_string(k), {1}, {static_cast<double>(k)});
        }
    }
}

// Sets the byte `offset` bytes from the start of `marker` (found once in the file: a compound
// member's name and what follows it) to `value`.
void damageCompoundMember(const std::string& path, const std::string& marker, std::size_t offset,
                          char value)
{
    // Reads the whole file into memory, then writes one byte in place through the same stream. Any
    // number of matches other than one throws before anything is written.
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t at = bytes.find(marker);
    if (at == std::string::npos || bytes.find(marker, at + 1) != std::string::npos) {
        throw std::runtime_error("h5_writer: the compound member to damage was not found once");
    }
    // The target is at + offset, so offset may reach past the end of the marker itself.
    file.seekp(static_cast<std::streamoff>(at + offset));
    file.put(value);
    if (!file) {
        throw std::runtime_error("h5_writer: damaging " + path + " failed");
    }
}

// A compound attribute whose stored member offset lies far outside its 24-byte element, as a
// flipped bit in the datatype message leaves it (seen in damaged files): written sound, then
// the offset (29, after the member name "zq_off" in the message) is patched in the file.
void fixtureDamagedCompound(const std::string& path)
{
    {
        // The scope ends, and with it the file's Id, before the bytes are patched.
        Id f = createFile(path);
        Id root(H5Gopen2(f, "/", H5P_DEFAULT), H5Gclose, "root");
        Id t(H5Tcreate(H5T_COMPOUND, 40), H5Tclose, "compound");
        check(H5Tinsert(t, "a", 0, H5T_STD_I32LE), "member a");
        // "zq_off" sits at offset 29 within the 40-byte element, so the sound file stores 29 in
        // the four bytes after the padded name. The patch below sets the last of those bytes to
        // 0x20, which makes the offset 0x2000001D, that is 536870941.
        check(H5Tinsert(t, "zq_off", 29, H5T_IEEE_F64LE), "member zq_off");
        unsigned char value[40] = {};
        value[0] = 7;
        attribute(root, "cmpd", t, t, {}, value);
        numberAttr<std::int32_t>(root, "ok", H5T_NATIVE_INT32, {5}, true);
    }
    // Datatype message version 1: the NUL-padded name to a multiple of 8, then a 4-byte offset.
    damageCompoundMember(path, std::string("zq_off\0\0\x1d\0\0\0", 12), 11, '\x20');
}

// A dataset whose values come from the dataset `source` of the file `sourceFile` ("." for its
// own) through one mapping of its whole extent.
Id virtualDoubles(hid_t loc, const std::string& name, std::size_t size,
                  const std::string& sourceFile, const std::string& source)
{
    // The same all-selected space is used as both the virtual and the source selection, so element
    // i shows element i of the source. The source need not exist when the dataset is created,
    // which is what lets the loops and missing files here be written.
    Id s = space({size});
    Id dcpl = untimedCreation();
    check(H5Pset_virtual(dcpl, s, sourceFile.c_str(), source.c_str(), s), "mapping " + name);
    return Id(H5Dcreate2(loc, name.c_str(), H5T_IEEE_F64LE, s, H5P_DEFAULT, dcpl, H5P_DEFAULT),
              H5Dclose, "creating virtual dataset " + name);
}

// Four values from a source as above, over the scale x and with labels, so that the data
// explorer shows them as a tile.
void virtualTile(hid_t loc, const std::string& name, const std::string& sourceFile,
                 const std::string& source, const std::string& longName, hid_t x)
{
    // x must have four values to match the four elements.
    Id d = virtualDoubles(loc, name, 4, sourceFile, source);
    labels(d, longName, "V");
    attach(d, x, 0);
}

// Virtual datasets of the file itself: "ok" shows "source", "self" and the pair "loop_a",
// "loop_b" map back to themselves (the library's read of them recursed until the stack was
// gone), "by_name" names the file itself instead of ".", and "deep_1" .. "deep_9" nest nine
// deep down to "source". "ok" and "self" carry scales and labels, so the data explorer shows
// them as tiles.
void fixtureVirtual(const std::string& path)
{
    Id f = createFile(path);
    doubles(f, "source", {4}, {1.0, 2.0, 3.0, 4.0});
    Id x = scale(f, "x", ramp(4, 0.0, 1.0), "Position", "m");
    virtualTile(f, "ok", ".", "/source", "Mirror", x);
    virtualTile(f, "self", ".", "/self", "Loop", x);
    virtualDoubles(f, "loop_a", 4, ".", "/loop_b");
    // The source name "loop_a" has no leading slash, unlike the other names.
    virtualDoubles(f, "loop_b", 4, ".", "loop_a");
    // Only the last component of path is used, so "by_name" names this file as it is seen from its
    // own directory. Without a slash the whole path is used.
    const std::size_t slash = path.find_last_of('/');
    virtualDoubles(f, "by_name", 4, slash == std::string::npos ? path : path.substr(slash + 1),
                   "/by_name");
    // deep_1 maps deep_2 and so on, and deep_9 maps "/source", so a read of deep_1 passes through
    // nine virtual levels.
    for (int level = 1; level <= 9; ++level) {
        virtualDoubles(f, "deep_" + std::to_string(level), 4, ".",
                       level == 9 ? "/source" : "/deep_" + std::to_string(level + 1));
    }
}

// Two files whose virtual datasets map each other's by relative name (see writeVirtualCross).
void writeVirtualCrossA(const std::string& path)
{
    // The relative names "b.h5" and "a.h5" tie the pair to one directory. "vcross" reads b's
    // "back", which reads a's "vcross" again, and "into" enters the same loop from outside.
    // "round_trip" reaches a's own "source" through b's "via", and "missing" names a file that
    // does not exist.
    Id f = createFile(path);
    doubles(f, "source", {4}, {5.0, 6.0, 7.0, 8.0});
    Id x = scale(f, "x", ramp(4, 0.0, 1.0), "Position", "m");
    virtualTile(f, "mirror", "b.h5", "/data", "Mirror", x);
    virtualTile(f, "vcross", "b.h5", "/back", "Loop", x);
    virtualDoubles(f, "round_trip", 4, "b.h5", "/via");
    virtualDoubles(f, "into", 4, "b.h5", "/back");
    virtualDoubles(f, "missing", 4, "no_such_file.h5", "/data");
    // Odd levels live here and even ones in b.h5. The chain from deep_1 to deep_9 therefore
    // crosses files eight times before deep_9 reads "/source" here.
    for (int level = 1; level <= 9; level += 2) {
        virtualDoubles(f, "deep_" + std::to_string(level), 4, level == 9 ? "." : "b.h5",
                       level == 9 ? "/source" : "/deep_" + std::to_string(level + 1));
    }
}

void writeVirtualCrossB(const std::string& path)
{
    Id f = createFile(path);
    doubles(f, "data", {4}, {1.0, 2.0, 3.0, 4.0});
    virtualDoubles(f, "back", 4, "a.h5", "/vcross");
    virtualDoubles(f, "via", 4, "a.h5", "/source");
    for (int level = 2; level <= 8; level += 2) {
        virtualDoubles(f, "deep_" + std::to_string(level), 4, "a.h5",
                       "/deep_" + std::to_string(level + 1));
    }
}

// A dataset of blocks of four values, without end: block b comes from the dataset `source` of
// the file `sourceFile`, whose "%b" the library makes the block number.
Id blockVirtual(hid_t loc, const std::string& name, const std::string& sourceFile,
                const std::string& source)
{
    // The virtual selection is blocks of 4 at stride 4 with an unlimited count, each block mapped
    // to the 4-element source space. Block b thus covers elements 4b to 4b + 3 of a dataset whose
    // extent is 4 now and unlimited at most.
    Id s = space({4}, {H5S_UNLIMITED});
    const hsize_t start[1] = {0};
    const hsize_t stride[1] = {4};
    const hsize_t count[1] = {H5S_UNLIMITED};
    const hsize_t block[1] = {4};
    check(H5Sselect_hyperslab(s, H5S_SELECT_SET, start, stride, count, block), "blocks " + name);
    Id sourceSpace = space({4});
    Id dcpl = untimedCreation();
    check(H5Pset_virtual(dcpl, s, sourceFile.c_str(), source.c_str(), sourceSpace),
          "mapping " + name);
    return Id(H5Dcreate2(loc, name.c_str(), H5T_IEEE_F64LE, s, H5P_DEFAULT, dcpl, H5P_DEFAULT),
              H5Dclose, "creating virtual dataset " + name);
}

// Creates a link `name` in loc that points to `target` in `file`. The target file is not opened
// here.
void externalLink(hid_t loc, const std::string& name, const std::string& file,
                  const std::string& target)
{
    check(H5Lcreate_external(file.c_str(), target.c_str(), loc, name.c_str(), H5P_DEFAULT,
                             H5P_DEFAULT),
          "external link " + name);
}

// A file with one dataset "d" of four values from `first` on.
void sourceFile(const std::string& path, double first)
{
    Id f = createFile(path);
    doubles(f, "d", {4}, ramp(4, first, 1.0));
}

// Built once, on the first call. std::map keeps the entries in name order, which is the order
// fixtureNames reports. Each entry takes only the output path.
const std::map<std::string, std::function<void(const std::string&)>>& fixtures()
{
    static const std::map<std::string, std::function<void(const std::string&)>> table = {
        {"members", fixtureMembers},
        {"types", fixtureTypes},
        {"attrs", fixtureAttrs},
        {"scales", fixtureScales},
        {"bad_scales", fixtureBadScales},
        {"explorer", fixtureExplorer},
        {"odd_attributes", fixtureOddAttributes},
        {"huge", fixtureHuge},
        {"utf8", fixtureUtf8},
        {"small", fixtureScalarAttrs},
        {"many_earliest", [](const std::string& p) { fixtureMany(p, false); }},
        {"many_latest", [](const std::string& p) { fixtureMany(p, true); }},
        {"damaged_compound", fixtureDamagedCompound},
        {"virtual", fixtureVirtual},
    };
    return table;
}

// The demo's random source: values differ with the seed but not from run to run.
class Noise
{
public:
    // Both distributions are created per call from the shared engine, so every draw advances _rng,
    // and the order of calls fixes every later value. The distributions' algorithms belong to the
    // standard library, so values repeat across runs built with the same library.
    explicit Noise(std::uint64_t seed) : _rng(seed) {}
    double gauss(double sigma) { return std::normal_distribution<double>(0.0, sigma)(_rng); }
    std::int64_t pick(std::int64_t lo, std::int64_t hi)
    {
        // lo and hi are both inclusive.
        return std::uniform_int_distribution<std::int64_t>(lo, hi)(_rng);
    }

private:
    std::mt19937_64 _rng;
};

}  // namespace

const std::vector<std::string>& fixtureNames()
{
    // Copies the keys of fixtures() once, in that map's name order. The returned reference stays
    // valid for the rest of the program.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const auto& [name, fn] : fixtures()) {
            n.push_back(name);
        }
        return n;
    }();
    return names;
}

void writeFixture(const std::string& name, const std::string& path)
{
    // An unknown name throws std::invalid_argument before any file is created.
    const auto it = fixtures().find(name);
    if (it == fixtures().end()) {
        throw std::invalid_argument("unknown fixture: " + name);
    }
    it->second(path);
}

void writeVirtualCross(const std::string& dir)
{
    // Both files must sit in dir under exactly these names, because each maps the other by
    // relative name.
    writeVirtualCrossA(dir + "/a.h5");
    writeVirtualCrossB(dir + "/b.h5");
}

void writeVirtualLinks(const std::string& dir)
{
    {
        // "linked_loop" reads its own "/ext", an external link to b.h5's "/w", whose mapping loops
        // between "w" and "w2". "linked" reaches b's plain "data" the same way. The virtual
        // sources are given as ".", so the loop is entered only through the link.
        Id f = createFile(dir + "/a.h5");
        Id x = scale(f, "x", ramp(4, 0.0, 1.0), "Position", "m");
        virtualTile(f, "linked_loop", ".", "/ext", "Loop", x);
        virtualTile(f, "linked", ".", "/ext_data", "Mirror", x);
        externalLink(f, "ext", "b.h5", "/w");
        externalLink(f, "ext_data", "b.h5", "/data");
    }
    Id f = createFile(dir + "/b.h5");
    doubles(f, "data", {4}, {1.0, 2.0, 3.0, 4.0});
    virtualDoubles(f, "w", 4, ".", "/w2");
    virtualDoubles(f, "w2", 4, ".", "/w");
}

void writeLinkedScales(const std::string& dir)
{
    // a.h5 and linked/b.h5 each hold a scale named "x", with different values and labels: Position
    // 0 to 3 in a, Time 10 to 40 in b. "l1" leads to b's "data", which is attached to b's own x.
    // The scale reached through l1 therefore differs from the one of the same name in a.h5.
    std::filesystem::create_directories(dir + "/linked");
    {
        Id f = createFile(dir + "/a.h5");
        Id x = scale(f, "x", ramp(4, 0.0, 1.0), "Position", "m");
        Id own = doubles(f, "own", {4}, {5.0, 6.0, 7.0, 8.0});
        labels(own, "Own", "V");
        attach(own, x, 0);
        externalLink(f, "l1", "linked/b.h5", "/data");
    }
    Id f = createFile(dir + "/linked/b.h5");
    Id x = scale(f, "x", ramp(4, 10.0, 10.0), "Time", "s");
    Id data = doubles(f, "data", {4}, {1.0, 2.0, 3.0, 4.0});
    labels(data, "Linked", "V");
    attach(data, x, 0);
}

void writeVirtualBlocks(const std::string& dir)
{
    {
        // With "%b" as the block number, "itself" maps a0.h5 back to itself, and "across" maps to
        // b0.h5, whose "w" maps back to "across". "late" maps block 0 to c0.h5 and block 1 to
        // c1.h5, and c1.h5 maps back to "late".
        Id f = createFile(dir + "/a0.h5");
        blockVirtual(f, "itself", "a%b.h5", "/itself");
        blockVirtual(f, "across", "b%b.h5", "/w");
        blockVirtual(f, "late", "c%b.h5", "/d");
        blockVirtual(f, "blocks", "s%b.h5", "/d");
        blockVirtual(f, "percent", "p%%q%b.h5", "/d");
    }
    {
        Id f = createFile(dir + "/b0.h5");
        virtualDoubles(f, "w", 4, "a0.h5", "/across");
    }
    // c0.h5 holds 21 to 24.
    sourceFile(dir + "/c0.h5", 21.0);
    {
        Id f = createFile(dir + "/c1.h5");
        virtualDoubles(f, "d", 4, "a0.h5", "/late");
    }
    // s0, s1 and s3 exist but s2 does not, so block 2 of "blocks" has no file while block 3 has
    // one.
    sourceFile(dir + "/s0.h5", 1.0);
    sourceFile(dir + "/s1.h5", 11.0);
    sourceFile(dir + "/s3.h5", 31.0);
    // Both names are written, with different first values of 41 and 51. The values read back show
    // which of the two files the pattern "p%%q%b" resolves to for block 0.
    sourceFile(dir + "/p%q0.h5", 41.0);
    sourceFile(dir + "/pq0.h5", 51.0);
}

void writeVirtualNonFiles(const std::string& path)
{
    // Only "sound" maps to a dataset this function writes. "fifo", "folder", "device", "socket"
    // and "no_file" name files it does not create, one of them the device path /dev/zero.
    Id f = createFile(path);
    doubles(f, "source", {4}, {1.0, 2.0, 3.0, 4.0});
    Id x = scale(f, "x", ramp(4, 0.0, 1.0), "Position", "m");
    virtualTile(f, "fifo", "pipe.h5", "/d", "Pipe", x);
    virtualTile(f, "sound", ".", "/source", "Mirror", x);
    virtualDoubles(f, "folder", 4, "folder.h5", "/d");
    virtualDoubles(f, "device", 4, "/dev/zero", "/d");
    virtualDoubles(f, "socket", 4, "socket.h5", "/d");
    virtualDoubles(f, "no_file", 4, "no_such_file.h5", "/d");
}

// Leaf i of the last level holds the plain values i to i + 3. Going up, each virtual dataset maps
// all width datasets of the level below onto its whole extent, and level 0 has a single dataset,
// "top". With levels 2 and width 3, top maps three level-1 datasets that each map three leaves, so
// a read of top reaches nine leaf mappings.
void writeVirtualFan(const std::string& path, int levels, int width)
{
    Id f = createFile(path);
    const auto level = [](int k, int i) {
        return "level" + std::to_string(k) + "_" + std::to_string(i);
    };
    for (int i = 0; i < width; ++i) {
        doubles(f, level(levels, i), {4}, ramp(4, i, 1.0));
    }
    // One 4-element space serves every mapping and every virtual dataset, and each mapping selects
    // all of it.
    Id s = space({4});
    // `k-- > 0` runs k from levels - 1 down to 0, so each level is created after the level it
    // maps.
    for (int k = levels; k-- > 0;) {
        for (int i = 0; i < (k == 0 ? 1 : width); ++i) {
            Id dcpl = untimedCreation();
            for (int j = 0; j < width; ++j) {
                check(H5Pset_virtual(dcpl, s, ".", level(k + 1, j).c_str(), s), "mapping");
            }
            Id d(H5Dcreate2(f, (k == 0 ? std::string("top") : level(k, i)).c_str(), H5T_IEEE_F64LE,
                            s, H5P_DEFAULT, dcpl, H5P_DEFAULT),
                 H5Dclose, "creating a virtual dataset");
        }
    }
}

namespace {

// A creation list of `count` mappings in a row: mapping i shows the four values of the dataset
// `source(i)` gives (its file and its path) at 4i of `whole`.
Id rowOfMappings(hid_t whole, std::int64_t count,
                 const std::function<std::pair<std::string, std::string>(std::int64_t)>& source)
{
    Id part = space({4});
    Id dcpl = untimedCreation();
    for (std::int64_t i = 0; i < count; ++i) {
        // With block given as the count and no block argument, the selection is four single
        // elements starting at 4i: i = 2 covers elements 8 to 11. The selection is replaced on
        // each pass, and each call records it as it stands at that moment. When the function
        // returns, whole is left with the last mapping's block selected.
        const hsize_t start[1] = {4 * static_cast<hsize_t>(i)};
        const hsize_t block[1] = {4};
        check(H5Sselect_hyperslab(whole, H5S_SELECT_SET, start, nullptr, block, nullptr),
              "mapping's place");
        const auto [file, dataset] = source(i);
        check(H5Pset_virtual(dcpl, whole, file.c_str(), dataset.c_str(), part), "mapping");
    }
    return dcpl;
}

}  // namespace

// Writes count source files and many.h5 in dir. name pads to five digits, so name(7) is
// "src_00007.h5", and numbers past 99999 are not padded. Source i starts at 4i, so "v" reads 0, 1,
// 2 and so on, like its scale x. With loopAtEnd, the last source is virtual instead and maps back
// to many.h5's "v", so a read of v reaches itself.
void writeManySources(const std::string& dir, std::int64_t count, bool loopAtEnd)
{
    const auto n = static_cast<hsize_t>(count);
    const auto name = [](std::int64_t i) {
        std::string digits = std::to_string(i);
        return "src_" + std::string(digits.size() < 5 ? 5 - digits.size() : 0, '0') + digits +
               ".h5";
    };
    for (std::int64_t i = 0; i < count; ++i) {
        if (loopAtEnd && i == count - 1) {
            Id f = createFile(dir + "/" + name(i));
            virtualDoubles(f, "d", 4, "many.h5", "/v");
        } else {
            sourceFile(dir + "/" + name(i), static_cast<double>(4 * i));
        }
    }
    Id f = createFile(dir + "/many.h5");
    Id x = scale(f, "x", ramp(4 * n, 0.0, 1.0), "Index", "");
    Id whole = space({4 * n});
    Id dcpl = rowOfMappings(whole, count, [&](std::int64_t i) {
        return std::pair<std::string, std::string>(name(i), "/d");
    });
    Id v(H5Dcreate2(f, "v", H5T_IEEE_F64LE, whole, H5P_DEFAULT, dcpl, H5P_DEFAULT), H5Dclose,
         "creating v");
    labels(v, "Sources", "V");
    attach(v, x, 0);
}

// Works as writeManySources does but within one file: "d0" to "d<count-1>" and a "v" that maps
// d<i> at 4i, without a scale or labels.
void writeManyInFileSources(const std::string& path, std::int64_t count)
{
    const auto n = static_cast<hsize_t>(count);
    Id f = createFile(path);
    for (std::int64_t i = 0; i < count; ++i) {
        doubles(f, "d" + std::to_string(i), {4}, ramp(4, static_cast<double>(4 * i), 1.0));
    }
    Id whole = space({4 * n});
    Id dcpl = rowOfMappings(whole, count, [](std::int64_t i) {
        return std::pair<std::string, std::string>(".", "/d" + std::to_string(i));
    });
    Id v(H5Dcreate2(f, "v", H5T_IEEE_F64LE, whole, H5P_DEFAULT, dcpl, H5P_DEFAULT), H5Dclose,
         "creating v");
}

// "v" has n one-element mappings. Mapping i uses whole with only element i selected, as both the
// virtual and the source selection, so v[i] shows d[i] of the same file. "sound" beside it is an
// ordinary labelled dataset over its own scale t.
void writeManyMappings(const std::string& path, std::int64_t count)
{
    const auto n = static_cast<hsize_t>(count);
    Id f = createFile(path);
    const std::vector<double> values = ramp(n, 0.0, 1.0);
    doubles(f, "d", {n}, values);
    Id x = scale(f, "x", values, "Index", "1");
    Id whole = space({n});
    Id dcpl = untimedCreation();
    for (hsize_t i = 0; i < n; ++i) {
        const hsize_t start[1] = {i};
        const hsize_t block[1] = {1};
        check(H5Sselect_hyperslab(whole, H5S_SELECT_SET, start, nullptr, block, nullptr),
              "mapping's place");
        check(H5Pset_virtual(dcpl, whole, ".", "/d", whole), "mapping");
    }
    Id v(H5Dcreate2(f, "v", H5T_IEEE_F64LE, space({n}), H5P_DEFAULT, dcpl, H5P_DEFAULT), H5Dclose,
         "creating v");
    labels(v, "Mapped", "V");
    attach(v, x, 0);
    Id t = scale(f, "t", ramp(4, 0.0, 1.0), "Time", "s");
    Id sound = doubles(f, "sound", {4}, {1.0, 2.0, 3.0, 4.0});
    labels(sound, "Sound", "V");
    attach(sound, t, 0);
}

void writeFillValues(const std::string& path, std::int64_t side)
{
    Id f = createFile(path);
    const auto n = static_cast<hsize_t>(side);
    // Chunked and never written: every value reads as the fill value, and no chunk is stored.
    const auto unwritten = [&](const std::string& name, const std::vector<hsize_t>& dims) {
        Id dcpl(H5Pcreate(H5P_DATASET_CREATE), H5Pclose, "dcpl");
        // Chunks are min(side, 1000) along each dimension. With side 2500, "data" is 2500 x 2500
        // in 1000 x 1000 chunks, none of them stored.
        std::vector<hsize_t> chunk(dims.size(), std::min<hsize_t>(n, 1000));
        check(H5Pset_chunk(dcpl, static_cast<int>(chunk.size()), chunk.data()), "chunk");
        return dataset(f, name, H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, dims, nullptr, dcpl);
    };
    Id y = unwritten("y", {n});
    Id x = unwritten("x", {n});
    // y and x are made scales after creation, because they hold no values for scale() to write.
    // Each scale's own name serves as its long_name.
    for (const auto& [id, name] : {std::pair<hid_t, const char*>{y, "y"}, {x, "x"}}) {
        check(H5DSset_scale(id, name), "making a scale");
        labels(id, name, "m");
    }
    Id d = unwritten("data", {n, n});
    labels(d, "Fill", "V");
    attach(d, y, 0);
    attach(d, x, 1);
}

// Writes a sound file and closes it at the end of the block. It then points the first free block
// of the root group's local heap at itself: the block at the data address plus head gets head as
// its next offset, so following the next offsets returns to the same block.
void writeHeapCycle(const std::string& path)
{
    {
        Id f = createFile(path);
        doubles(f, "d", {2}, {1.0, 2.0});
    }
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The root group's local heap (version 0, 8-byte lengths and addresses): "HEAP", version,
    // three reserved bytes, the data size, the offset of the first free block, the data's
    // address. A free block begins with the offset of the next one.
    const std::size_t at = bytes.find("HEAP");
    if (at == std::string::npos || bytes.find("HEAP", at + 1) != std::string::npos ||
        at + 32 > bytes.size()) {
        throw std::runtime_error("h5_writer: the root group's heap was not found once");
    }
    const auto word = [&](std::size_t offset) {
        std::uint64_t v = 0;
        std::memcpy(&v, bytes.data() + offset, sizeof v);
        return v;
    };
    // The words 16 and 24 bytes past "HEAP" are the first free offset and the data address, read
    // in host byte order. A head of 1 is taken to mean there is no free block.
    const std::uint64_t head = word(at + 16);
    const std::uint64_t data = word(at + 24);
    if (head == 1 || data + head + 8 > bytes.size()) {
        throw std::runtime_error("h5_writer: the root group's heap has no free block");
    }
    file.seekp(static_cast<std::streamoff>(data + head));
    file.write(reinterpret_cast<const char*>(&head), sizeof head);
    if (!file) {
        throw std::runtime_error("h5_writer: damaging " + path + " failed");
    }
}

// "data" has an unwritten four-element compound type, a scale, labels and three compound
// attributes. c2 has the marked type and is the one damaged. damagedFirst creates c2 before
// everything else; otherwise it comes after c0 and c1, so the damaged attribute is first or last
// in creation order.
void writeDamagedAttributeTable(const std::string& path, bool damagedFirst)
{
    {
        // Everything is written and the file's Id goes out of scope before the bytes are patched.
        Id f = createFile(path);
        Id x = scale(f, "x", ramp(4, 0.0, 1.0), "Position", "m");
        Id ok = doubles(f, "ok", {4}, {1.0, 2.0, 3.0, 4.0});
        labels(ok, "Fine", "V");
        attach(ok, x, 0);
        const auto nested = [](const char* innerName) {
            Id inner(H5Tcreate(H5T_COMPOUND, 16), H5Tclose, "inner compound");
            check(H5Tinsert(inner, "x", 0, H5T_IEEE_F64LE), "member x");
            check(H5Tinsert(inner, "y", 8, H5T_STD_I32LE), "member y");
            Id outer(H5Tcreate(H5T_COMPOUND, 24), H5Tclose, "outer compound");
            check(H5Tinsert(outer, "a", 0, H5T_STD_I64LE), "member a");
            check(H5Tinsert(outer, innerName, 8, inner), "member inner");
            return outer;
        };
        Id t = nested("in");
        // marked differs from t only in the inner member's name, which the patch below finds; the
        // member's offset 8 fills the four bytes after the padded name "zq_bad". The patch writes
        // at 12 + 28 = 40, the first byte of the member's datatype. 0x06 has zero in its high four
        // bits, so the version read there is 0.
        Id marked = nested("zq_bad");
        Id d = dataset(f, "data", t, t, {4}, nullptr);
        // Only the first byte is 7; the other 23 are zero.
        const unsigned char value[24] = {7};
        if (damagedFirst) {
            attribute(d, "c2", marked, marked, {}, value);
        }
        attach(d, x, 0);
        labels(d, "Compound", "V");
        attribute(d, "c0", t, t, {}, value);
        attribute(d, "c1", t, t, {}, value);
        if (!damagedFirst) {
            attribute(d, "c2", marked, marked, {}, value);
        }
    }
    // Compound member, version 1: the NUL-padded name to a multiple of 8, a 4-byte offset, the
    // dimensionality and 3 reserved bytes, a 4-byte permutation, 4 reserved bytes, four 4-byte
    // sizes; then the member's datatype, whose first byte holds its version and class. Version
    // 0 does not exist: the attribute's datatype cannot be decoded.
    damageCompoundMember(path, std::string("zq_bad\0\0\x08\0\0\0", 12), 12 + 28, '\x06');
}

void writeLongTexts(const std::string& path, std::int64_t length)
{
    // Appends "abcdefghij " to start until length is reached, then cuts to length: length 14 turns
    // "Time " into "Time abcdefghi". A length below start's size cuts start itself, down to an
    // empty string for zero or less.
    const auto longText = [length](const std::string& start) {
        std::string text = start;
        const std::string word = "abcdefghij ";
        while (static_cast<std::int64_t>(text.size()) < length) {
            text += word;
        }
        text.resize(static_cast<std::size_t>(std::max<std::int64_t>(length, 0)));
        return text;
    };
    Id f = createFile(path);
    // The long texts sit in a scale's long_name, a scale's units and a dataset's long_name. "line"
    // shares the f scale and so shows its long units.
    Id t = scale(f, "t", ramp(3, 0.0, 0.5), longText("Time "), "s");
    Id fr = scale(f, "f", ramp(4, 1.0e3, 1.0e3), "Frequency", longText("Hz "));
    {
        Id d = doubles(f, "map", {3, 4}, ramp(12, 0.0, 1.0));
        labels(d, longText("Power "), "W");
        attach(d, t, 0);
        attach(d, fr, 1);
    }
    {
        Id d = doubles(f, "line", {4}, {1.0, 3.0, 2.0, 4.0});
        labels(d, "Signal", "V");
        attach(d, fr, 0);
    }
}

void writeLongNames(const std::string& path, std::int64_t length)
{
    // Repeats c `length` times, at least once, so each object name has the given length.
    const auto name = [length](char c) {
        return std::string(static_cast<std::size_t>(std::max<std::int64_t>(length, 1)), c);
    };
    // "V" gets a hand-built DIMENSION_LIST of two lists for its one dimension, and "W" a proper
    // attachment to the long-named scale. "X" holds 2^50 unwritten chunked values, and "Y" and "Z"
    // map each other.
    Id f = createFile(path);
    Id s = scale(f, name('S'), ramp(3, 0.0, 1.0), "Index", "", false);
    {
        Id d = doubles(f, name('V'), {3}, {1.0, 2.0, 3.0});
        labels(d, "Signal", "V");
        // Two lists of scales for its one dimension.
        Id refLists(H5Tvlen_create(H5T_STD_REF_OBJ), H5Tclose, "vlen of references");
        hobj_ref_t refs[2];
        check(H5Rcreate(&refs[0], f, name('S').c_str(), H5R_OBJECT, -1), "reference");
        check(H5Rcreate(&refs[1], f, name('S').c_str(), H5R_OBJECT, -1), "reference");
        hvl_t lists[2] = {{1, &refs[0]}, {1, &refs[1]}};
        attribute(d, "DIMENSION_LIST", refLists, refLists, {2}, lists);
    }
    {
        Id d = doubles(f, name('W'), {3}, {3.0, 1.0, 2.0});
        labels(d, "Signal", "V");
        attach(d, s, 0);
    }
    {
        Id t = scale(f, "t", ramp(3, 0.0, 1.0), "Time", "s");
        Id dcpl(H5Pcreate(H5P_DATASET_CREATE), H5Pclose, "dcpl");
        const hsize_t chunk[1] = {4096};
        check(H5Pset_chunk(dcpl, 1, chunk), "chunk");
        Id d = dataset(f, name('X'), H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, {hsize_t{1} << 50}, nullptr,
                       dcpl);
        labels(d, "Signal", "V");
        attach(d, t, 0);
    }
    {
        Id y = scale(f, "y", ramp(4, 0.0, 1.0), "Position", "m");
        virtualTile(f, name('Y'), ".", "/" + name('Z'), "Loop", y);
        virtualDoubles(f, name('Z'), 4, ".", "/" + name('Y'));
    }
}

void writeMatrix(const std::string& path, const std::string& type, std::int64_t rows,
                 std::int64_t cols, std::int64_t chunkRows, bool compress)
{
    // A chunkRows above zero chunks by chunkRows whole rows; otherwise the array is contiguous.
    writeArray(
        path, type, {rows, cols},
        chunkRows > 0 ? std::vector<std::int64_t>{chunkRows, cols} : std::vector<std::int64_t>{},
        compress);
}

// Writes one dataset "data" of the given extents in a new file. The values count up from 0 in
// storage order and, for "i16", wrap at 32768 so they fit the stored type.
void writeArray(const std::string& path, const std::string& type,
                const std::vector<std::int64_t>& dims, const std::vector<std::int64_t>& chunk,
                bool compress)
{
    struct TypePair
    {
        hid_t file;
        hid_t mem;
    };
    // Every type is written from doubles and converted by the library to the file type.
    const std::map<std::string, TypePair> types = {
        {"f64", {H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE}}, {"f32", {H5T_IEEE_F32LE, H5T_NATIVE_DOUBLE}},
        {"i32", {H5T_STD_I32LE, H5T_NATIVE_DOUBLE}},  {"i64", {H5T_STD_I64LE, H5T_NATIVE_DOUBLE}},
        {"u32", {H5T_STD_U32LE, H5T_NATIVE_DOUBLE}},  {"i16", {H5T_STD_I16LE, H5T_NATIVE_DOUBLE}},
    };
    const auto it = types.find(type);
    if (it == types.end()) {
        throw std::invalid_argument("unknown matrix type: " + type);
    }
    // The checks come before the file is created, so bad input leaves no file behind.
    if (dims.empty() || (!chunk.empty() && chunk.size() != dims.size())) {
        throw std::invalid_argument("an array needs extents, and chunk extents of the same rank");
    }
    Id f = createFile(path);
    Id dcpl = untimedCreation();
    const std::vector<hsize_t> hdims(dims.begin(), dims.end());
    if (!chunk.empty()) {
        const std::vector<hsize_t> hchunk(chunk.begin(), chunk.end());
        check(H5Pset_chunk(dcpl, static_cast<int>(hchunk.size()), hchunk.data()), "chunk");
        if (compress) {
            // Compression is set only together with chunking, because deflate needs a chunked
            // layout.
            check(H5Pset_deflate(dcpl, 1), "deflate");
        }
    }
    Id s = space(hdims);
    Id ds(H5Dcreate2(f, "data", it->second.file, s, H5P_DEFAULT, dcpl, H5P_DEFAULT), H5Dclose,
          "creating data");
    // Written block of rows by block of rows so that large arrays need little memory here.
    std::int64_t rowElements = 1;
    for (std::size_t k = 1; k < dims.size(); ++k) {
        rowElements *= dims[k];
    }
    const std::int64_t rows = dims[0];
    // Each block holds about 2^20 values. With dims {3000, 500}, rowElements is 500 and block is
    // 2097 rows, so there are two writes, of 2097 and 903 rows.
    const std::int64_t block =
        std::max<std::int64_t>(1, (std::int64_t{1} << 20) / std::max<std::int64_t>(rowElements, 1));
    std::vector<double> values;
    for (std::int64_t r0 = 0; r0 < rows; r0 += block) {
        const std::int64_t n = std::min(block, rows - r0);
        values.resize(static_cast<std::size_t>(n * rowElements));
        for (std::int64_t i = 0; i < n * rowElements; ++i) {
            // v counts across blocks, so the second block in that example starts at 2097 x 500 =
            // 1048500.
            const std::int64_t v = (r0 * rowElements) + i;
            values[static_cast<std::size_t>(i)] =
                type == "i16" ? static_cast<double>(v % 32768) : static_cast<double>(v);
        }
        Id fileSpace(H5Dget_space(ds), H5Sclose, "file space");
        std::vector<hsize_t> start(dims.size(), 0);
        std::vector<hsize_t> count(hdims);
        start[0] = static_cast<hsize_t>(r0);
        count[0] = static_cast<hsize_t>(n);
        check(H5Sselect_hyperslab(fileSpace, H5S_SELECT_SET, start.data(), nullptr, count.data(),
                                  nullptr),
              "select");
        Id memSpace(H5Screate_simple(static_cast<int>(count.size()), count.data(), nullptr),
                    H5Sclose, "mem space");
        check(H5Dwrite(ds, it->second.mem, memSpace, fileSpace, H5P_DEFAULT, values.data()),
              "writing data");
    }
}

namespace {

// Written plane by plane (or row block by row block) so that the writer stays small.
Id blockwise(hid_t f, const std::string& name, const std::vector<hsize_t>& dims,
             const std::function<double(std::size_t)>& value, hid_t fileType = H5T_IEEE_F64LE)
{
    Id s = space(dims);
    Id props = untimedCreation();
    Id ds(H5Dcreate2(f, name.c_str(), fileType, s, H5P_DEFAULT, props, H5P_DEFAULT), H5Dclose,
          "creating " + name);
    std::size_t rowElements = 1;
    for (std::size_t k = 1; k < dims.size(); ++k) {
        rowElements *= dims[k];
    }
    // dims must not be empty, and value(i) gives element i in storage order. For {64, 512, 512} a
    // plane holds 262144 values, so a block is 4 planes and 16 writes cover the cube; a 4096 x
    // 4096 map is written 256 rows at a time.
    const std::size_t block = std::max<std::size_t>(1, (std::size_t{1} << 20) / rowElements);
    std::vector<double> values;
    for (std::size_t r0 = 0; r0 < dims[0]; r0 += block) {
        const std::size_t n = std::min<std::size_t>(block, dims[0] - r0);
        values.resize(n * rowElements);
        for (std::size_t i = 0; i < values.size(); ++i) {
            values[i] = value(r0 * rowElements + i);
        }
        Id fileSpace(H5Dget_space(ds), H5Sclose, "file space");
        std::vector<hsize_t> start(dims.size(), 0);
        std::vector<hsize_t> count(dims);
        start[0] = r0;
        count[0] = n;
        check(H5Sselect_hyperslab(fileSpace, H5S_SELECT_SET, start.data(), nullptr, count.data(),
                                  nullptr),
              "select");
        Id memSpace(H5Screate_simple(static_cast<int>(count.size()), count.data(), nullptr),
                    H5Sclose, "mem space");
        check(H5Dwrite(ds, H5T_NATIVE_DOUBLE, memSpace, fileSpace, H5P_DEFAULT, values.data()),
              "writing " + name);
    }
    return ds;
}

// prefix + k with leading zeros to `width` digits, so that name order is number order.
std::string numbered(const std::string& prefix, std::int64_t k, std::size_t width)
{
    // numbered("d", 42, 6) is "d000042". A number longer than width is kept whole.
    const std::string digits = std::to_string(k);
    return prefix + std::string(width > digits.size() ? width - digits.size() : 0, '0') + digits;
}

// "map": side x side values over the scales y and x, stored as fileType.
void writeMap(hid_t f, std::size_t side, hid_t fileType = H5T_IEEE_F64LE)
{
    // Both scales step by 1e-3 m, y from 0 and x from -2. Element i lies at row i / side and
    // column i % side.
    Id y = scale(f, "y", ramp(side, 0.0, 1.0e-3), "Position y", "m");
    Id x = scale(f, "x", ramp(side, -2.0, 1.0e-3), "Position x", "m");
    Id plane = blockwise(
        f, "map", {side, side},
        [side](std::size_t i) {
            const double r = static_cast<double>(i / side);
            const double c = static_cast<double>(i % side);
            return std::sin(r * 0.01) * std::cos(c * 0.013);
        },
        fileType);
    labels(plane, "Height", "m");
    attach(plane, y, 0);
    attach(plane, x, 1);
}

}  // namespace

void writeExplorerBenchmark(const std::string& path)
{
    Id f = createFile(path);
    writeMap(f, 4096);

    Id n = scale(f, "n", ramp(64, 0.0, 1.0), "Frame", "");
    Id v = scale(f, "v", ramp(512, -1.0, 2.0 / 512.0), "Voltage", "V");
    Id fr = scale(f, "fr", ramp(512, 4.0e9, 1.0e6), "Frequency", "Hz");
    // Element i is frame i / 512^2, row (i / 512) % 512 and column i % 512, which matches the
    // extents 64 x 512 x 512 and the scales n, v and fr.
    Id cube = blockwise(f, "cube", {64, 512, 512}, [](std::size_t i) {
        const double k = static_cast<double>(i / (512 * 512));
        const double r = static_cast<double>((i / 512) % 512);
        const double c = static_cast<double>(i % 512);
        return std::sin(0.02 * r + 0.1 * k) * std::exp(-0.002 * c);
    });
    labels(cube, "Transmission", "dB");
    attach(cube, n, 0);
    attach(cube, v, 1);
    attach(cube, fr, 2);
}

void writeExplorerMap(const std::string& path, std::int64_t side, bool float32)
{
    // A side below 1 throws before any file is made. float32 stores the map in single precision.
    if (side < 1) {
        throw std::invalid_argument("a map needs at least one value per side");
    }
    Id f = createFile(path);
    writeMap(f, static_cast<std::size_t>(side), float32 ? H5T_IEEE_F32LE : H5T_IEEE_F64LE);
}

void writeManyTiles(const std::string& path, std::int64_t count, std::int64_t length,
                    std::int64_t failEvery, std::int64_t perScale)
{
    // Every tenth tile (k % 10 == 9) is a map of length x 8 over a channel scale, and the rest are
    // lines. A new time scale starts every perScale tiles, with six-digit names when perScale is 1
    // and three-digit names otherwise. The checks run before the file is created.
    if (count < 0 || length < 1 || perScale < 1) {
        throw std::invalid_argument(
            "many tiles need a count, at least one value each and at least one tile a scale");
    }
    constexpr std::size_t kMapColumns = 8;
    const auto n = static_cast<std::size_t>(length);
    Id f = createFile(path);
    std::optional<Id> t;
    std::optional<Id> c;
    std::vector<double> line(n);
    std::vector<double> map(n * kMapColumns);
    for (std::int64_t k = 0; k < count; ++k) {
        const bool isMap = k % 10 == 9;
        if (k % perScale == 0) {
            t.reset();
            c.reset();
            const std::size_t width = perScale == 1 ? 6 : 3;
            t.emplace(
                scale(f, numbered("t", k / perScale, width), ramp(n, 0.0, 0.01), "Time", "s"));
            // A tile of its own scales has a channel scale only where it is a map.
            if (perScale > 1 || isMap) {
                c.emplace(scale(f, numbered("c", k / perScale, width), ramp(kMapColumns, 1.0, 1.0),
                                "Channel", ""));
            }
        }
        const double phase = 0.001 * static_cast<double>(k);
        // Only one of the two buffers is refilled for each tile. The other keeps its earlier
        // values but is not written.
        std::vector<double>& values = isMap ? map : line;
        for (std::size_t i = 0; i < values.size(); ++i) {
            values[i] = std::sin(0.05 * static_cast<double>(i) + phase);
        }
        const std::vector<hsize_t> dims =
            isMap ? std::vector<hsize_t>{n, kMapColumns} : std::vector<hsize_t>{n};
        Id d = doubles(f, numbered("d", k, 6), dims, values);
        textAttr(d, "long_name", "Signal " + std::to_string(k));
        // With failEvery above zero, tiles whose k is a multiple of it lack "units": failEvery 3
        // drops it from k = 0, 3, 6 and so on.
        if (failEvery <= 0 || k % failEvery != 0) {
            textAttr(d, "units", "V");
        }
        attach(d, *t, 0);
        if (isMap) {
            attach(d, *c, 1);
        }
    }
}

void writeSoftLinks(const std::string& path, std::int64_t links, std::int64_t length)
{
    if (links < 0 || length < 1) {
        throw std::invalid_argument("soft links need a count and a line of at least one value");
    }
    // One labelled line "data" over "t", then `links` soft links from "link000000" on, each naming
    // "/data", so every link resolves to the same dataset.
    Id f = createFile(path);
    const auto n = static_cast<std::size_t>(length);
    {
        Id t = scale(f, "t", ramp(n, 0.0, 0.01), "Time", "s");
        std::vector<double> values(n);
        for (std::size_t i = 0; i < n; ++i) {
            values[i] = std::cos(0.1 * static_cast<double>(i));
        }
        Id d = doubles(f, "data", {n}, values);
        labels(d, "Signal", "V");
        attach(d, t, 0);
    }
    for (std::int64_t k = 0; k < links; ++k) {
        check(H5Lcreate_soft("/data", f, numbered("link", k, 6).c_str(), H5P_DEFAULT, H5P_DEFAULT),
              "soft link");
    }
}

void writeExplorerLine(const std::string& path, std::int64_t points, bool fill)
{
    if (points < 2) {
        throw std::invalid_argument("a line needs at least two points");
    }
    const auto n = static_cast<hsize_t>(points);
    Id f = createFile(path);
    // With fill set, both "t" and "line" are chunked and unwritten, and t is made a scale
    // afterwards. Otherwise t is a ramp in steps of 1e-6 s and the line is stored as float32,
    // though it is computed as double.
    if (fill) {
        // Chunked and never written: every value reads as the fill value.
        const hsize_t chunk = std::min<hsize_t>(n, hsize_t{1} << 20);
        Id dcpl(H5Pcreate(H5P_DATASET_CREATE), H5Pclose, "dcpl");
        check(H5Pset_chunk(dcpl, 1, &chunk), "chunk");
        Id t = dataset(f, "t", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, {n}, nullptr, dcpl);
        check(H5DSset_scale(t, "t"), "making t a scale");
        labels(t, "Time", "s");
        Id line = dataset(f, "line", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, {n}, nullptr, dcpl);
        labels(line, "Signal", "V");
        attach(line, t, 0);
        return;
    }
    Id t = scale(f, "t", ramp(n, 0.0, 1.0e-6), "Time", "s");
    Id s = space({n});
    Id props = untimedCreation();
    Id line(H5Dcreate2(f, "line", H5T_IEEE_F32LE, s, H5P_DEFAULT, props, H5P_DEFAULT), H5Dclose,
            "creating line");
    // A slow sweep with a fast ripple and noise, written a block at a time.
    std::uint64_t state = 88172645463325252ull;
    const hsize_t block = hsize_t{1} << 20;
    std::vector<double> values;
    for (hsize_t first = 0; first < n; first += block) {
        const hsize_t count = std::min(block, n - first);
        values.resize(count);
        for (hsize_t i = 0; i < count; ++i) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            const double k = static_cast<double>(first + i);
            const double noise = static_cast<double>(state >> 11) * 0x1.0p-53 - 0.5;
            values[i] = std::sin(k * 2e-6) + 0.3 * std::sin(k * 0.01) + 0.2 * noise;
        }
        Id fileSpace(H5Dget_space(line), H5Sclose, "file space");
        // Selects elements first to first + count - 1 of the file. The last block is shorter when
        // points is not a multiple of 2^20.
        check(H5Sselect_hyperslab(fileSpace, H5S_SELECT_SET, &first, nullptr, &count, nullptr),
              "select");
        Id memSpace(H5Screate_simple(1, &count, nullptr), H5Sclose, "mem space");
        check(H5Dwrite(line, H5T_NATIVE_DOUBLE, memSpace, fileSpace, H5P_DEFAULT, values.data()),
              "writing line");
    }
    labels(line, "Signal", "V");
    attach(line, t, 0);
}

void writeLargeAttributes(const std::string& path, std::int64_t count)
{
    // The latest format stores attributes apart from the object header, so they may be large.
    Id f = createFile(path, true);
    // "seq" is one sequence of all count values, and "short_seq" is three sequences that each
    // point at the first 1000 of the same values. "list" holds the count values as a plain
    // one-dimensional attribute.
    Id holder = doubles(f, "holder", {2}, {1.0, 2.0});
    std::vector<double> values = ramp(static_cast<std::size_t>(count), 0.0, 1.0);
    {
        Id t(H5Tvlen_create(H5T_NATIVE_DOUBLE), H5Tclose, "vlen type");
        hvl_t one{values.size(), values.data()};
        attribute(holder, "seq", t, t, {1}, &one);
        std::vector<hvl_t> three(3, hvl_t{1000, values.data()});
        attribute(holder, "short_seq", t, t, {three.size()}, three.data());
    }
    attribute(holder, "list", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, {values.size()}, values.data());
}

void writeDemo(const std::string& path, const DemoOptions& options)
{
    // The seed mixes options.seed with the variant, so each pair gets values of its own that
    // repeat. nv is 12 to 24 plus 0, 4 or 8; nf is 16 to 40; nt is 50 to 120 plus up to 40. Draws
    // follow the order of the blocks below, so adding or moving a draw changes every later value.
    Noise noise(options.seed * 7919 + static_cast<std::uint64_t>(options.variant));
    const int k = options.variant;
    const auto nv = static_cast<std::size_t>(noise.pick(12, 24) + 4 * (k % 3));
    const auto nf = static_cast<std::size_t>(noise.pick(16, 40));
    const auto nt = static_cast<std::size_t>(noise.pick(50, 120) + 10 * (k % 5));
    // Even variants use "voltage" and odd ones "gate_voltage". Multiples of 3 use "frequency" and
    // the rest "drive_frequency".
    const std::string vName = k % 2 == 0 ? "voltage" : "gate_voltage";
    const std::string fName = k % 3 == 0 ? "frequency" : "drive_frequency";

    Id f = createFile(path);
    Id v = scale(f, vName, ramp(nv, -1.0 - 0.1 * k, 2.0 / static_cast<double>(nv)),
                 k % 2 == 0 ? "Voltage" : "Gate voltage", "V");
    Id fr = scale(f, fName, ramp(nf, 4.0e9, 2.5e6 * (1 + k % 4)), "Frequency", "Hz");
    Id t = scale(f, "time", ramp(nt, 0.0, 1.0e-3), "Time", "s");

    // Rank 3: a sweep over voltage x frequency x time that stopped early (NaN tail).
    if (k % 4 != 1) {
        // The sweep is written only when k % 4 is not 1.
        std::vector<double> sweep(nv * nf * nt);
        // The last (size / 7) x (1 + k % 3) / 2 values are NaN: with size 1000 and k = 0 that is
        // 142 / 2 = 71, so stop is 929. NaN entries take no noise draw, so stop also shifts every
        // later draw.
        const std::size_t stop =
            sweep.size() - (sweep.size() / 7) * static_cast<std::size_t>(1 + k % 3) / 2;
        for (std::size_t i = 0; i < nv; ++i) {
            for (std::size_t j = 0; j < nf; ++j) {
                for (std::size_t l = 0; l < nt; ++l) {
                    const std::size_t idx = (i * nf + j) * nt + l;
                    sweep[idx] = idx >= stop ? std::numeric_limits<double>::quiet_NaN()
                                             : std::sin(0.3 * i + 0.1 * j) * std::exp(-0.01 * l) +
                                                   noise.gauss(0.02);
                }
            }
        }
        Id ds = doubles(f, "sweep", {nv, nf, nt}, sweep);
        labels(ds, "Transmission", "dB");
        attach(ds, v, 0);
        attach(ds, fr, 1);
        attach(ds, t, 2);
    }
    // Rank 2, float32.
    {
        std::vector<double> map(nv * nf);
        for (std::size_t i = 0; i < nv; ++i) {
            for (std::size_t j = 0; j < nf; ++j) {
                map[i * nf + j] =
                    1.0e-6 * (std::cos(0.2 * i) * std::sin(0.15 * j) + 1.0) + noise.gauss(1.0e-8);
            }
        }
        // Even variants name it "current_map" and odd ones "current". It is stored as float32
        // though computed in double.
        Id ds = doubles(f, k % 2 == 0 ? "current_map" : "current", {nv, nf}, map, H5T_IEEE_F32LE);
        labels(ds, "Current", "A");
        attach(ds, v, 0);
        attach(ds, fr, 1);
    }
    // Rank 1.
    {
        std::vector<double> temp(nt);
        for (std::size_t l = 0; l < nt; ++l) {
            temp[l] = 0.015 + 0.001 * std::sin(0.05 * l) + noise.gauss(1.0e-4);
        }
        Id ds = doubles(f, "temperature", {nt}, temp);
        labels(ds, "Mixing chamber temperature", "K");
        attach(ds, t, 0);
    }
    // phase_map is written only when k % 4 is 2.
    if (k % 4 == 2) {
        std::vector<double> phase(nf * nt);
        for (std::size_t j = 0; j < nf; ++j) {
            for (std::size_t l = 0; l < nt; ++l) {
                phase[j * nt + l] = std::atan2(std::sin(0.1 * l + j), std::cos(0.07 * j));
            }
        }
        Id ds = doubles(f, "phase_map", {nf, nt}, phase);
        labels(ds, "Phase", "rad");
        attach(ds, fr, 0);
        attach(ds, t, 1);
    }
    // "RAW" datasets: integers as acquired.
    {
        std::vector<std::int32_t> adc(nv * nt);
        for (std::size_t i = 0; i < adc.size(); ++i) {
            adc[i] = static_cast<std::int32_t>(noise.pick(-2048, 2047));
        }
        Id ds = dataset(f, "RAW_adc", H5T_STD_I32LE, H5T_NATIVE_INT32, {nv, nt}, adc.data());
        labels(ds, "ADC value", "counts");
        attach(ds, v, 0);
        attach(ds, t, 1);
    }
    {
        std::vector<std::uint32_t> counter(nt);
        for (std::size_t l = 0; l < nt; ++l) {
            // The counter values come close to the uint32 maximum. For non-negative variants nt is
            // at most 120 + 40 = 160, so the last value is 4294967160, below 4294967295.
            counter[l] = 4294967000u + static_cast<std::uint32_t>(l);
        }
        Id ds = dataset(f, "RAW_counter", H5T_STD_U32LE, H5T_NATIVE_UINT32, {nt}, counter.data());
        labels(ds, "Trigger counter", "");
        attach(ds, t, 0);
    }
    // RAW_ticks is written when k % 4 is 3 and for variant 0.
    if (k % 4 == 3 || k == 0) {
        std::vector<std::int64_t> ticks(nt);
        for (std::size_t l = 0; l < nt; ++l) {
            ticks[l] = 1700000000000000000LL + static_cast<std::int64_t>(l) * 1000000;
        }
        Id ds = dataset(f, "RAW_ticks", H5T_STD_I64LE, H5T_NATIVE_INT64, {nt}, ticks.data());
        labels(ds, "Clock ticks", "ns");
        attach(ds, t, 0);
    }
    // Without scales: not plotted.
    {
        // calibration and status_bits get labels but no scale.
        Id ds = doubles(f, "calibration", {4}, {1.0, 0.98 + 0.001 * k, 1.02, 0.5});
        labels(ds, "Calibration", "");
        std::vector<std::int16_t> status(nt);
        for (std::size_t l = 0; l < nt; ++l) {
            status[l] = static_cast<std::int16_t>(l % 4);
        }
        Id st = dataset(f, "status_bits", H5T_STD_I16LE, H5T_NATIVE_INT16, {nt}, status.data());
        labels(st, "Status", "");
    }
    // Attributes of every class on the root group.
    {
        Id root(H5Gopen2(f, "/", H5P_DEFAULT), H5Gclose, "root");
        textAttr(root, "title",
                 "Demo measurement " + std::to_string(options.seed) + "." + std::to_string(k));
        // "S-", then 100 + k, then three NULs: variant 5 gives "S-105" and three NULs, 8 bytes
        // stored as one null-padded fixed string.
        fixedTextAttr(root, "sample",
                      std::string("S-") + std::to_string(100 + k) + std::string(3, '\0'),
                      H5T_STR_NULLPAD);
        textListAttr(root, "channels", {vName, fName, "time"});
        Id g(H5Gcreate2(f, "setup", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT), H5Gclose, "setup");
        textAttr(g, "instrument", "vector network analyser");
        // The named type and "/setup" are created before allClassAttrs, because its references
        // need their targets to exist, as "/temperature" above does.
        namedType(f, "sample_id_type");
        allClassAttrs(root, f, "/temperature", "/setup", "/sample_id_type");
    }
}

}  // namespace sorvan::h5w
