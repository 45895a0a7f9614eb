#pragma once

// Writes HDF5 files for the tests and for demonstrations: each fixture is a small file with one
// kind of content, and the demo file is a measurement file in the dimension-scale convention.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace sorvan::h5w {

struct DemoOptions
{
    std::uint64_t seed = 1;
    // Changes names, sizes and the mix of ranks so that several demo files differ.
    int variant = 0;
};

// A dataset "holder" with the attributes "seq" (one variable-length sequence of count doubles
// 0, 1, 2, ...), "short_seq" (three sequences of the first 1000 of them) and "list" (count
// doubles, fixed length).
void writeLargeAttributes(const std::string& path, std::int64_t count);

// The data explorer's benchmark file: "map", 4096 x 4096 doubles over the scales y and x, and
// "cube", 64 x 512 x 512 doubles over n, v and fr (256 MiB of values in all).
void writeExplorerBenchmark(const std::string& path);
// Its map alone, side x side doubles ("map" over the scales y and x), for the memory of one
// large image; with float32 the values are stored as 32-bit floats (the scales stay doubles).
void writeExplorerMap(const std::string& path, std::int64_t side, bool float32 = false);

// The data explorer with many tiles: `count` plottable datasets "d000000", "d000001", ... in
// name order: lines of `length` values, every tenth a map of `length` x 8 values, over scales
// that runs of `perScale` of them share ("t000", "c000", ...; with 1, each its own "t000000"
// and, for a map, "c000000"). Every `failEvery`-th one (none for 0), counting from the first,
// lacks its "units", so its tile fails. A scale's back references grow with every dataset
// attached to it (and are rewritten each time), so a scale serves at most a run of 1000.
void writeManyTiles(const std::string& path, std::int64_t count, std::int64_t length,
                    std::int64_t failEvery = 0, std::int64_t perScale = 1000);
// One line "data" of `length` values over its scale and `links` soft links "link000000", ... to
// it: links + 1 tiles that all read the same values.
void writeSoftLinks(const std::string& path, std::int64_t links, std::int64_t length);
// A long line for the explorer's benchmarks: "line" over the scale "t", `points` values. Written:
// float32 values of a noisy sweep over a float64 time scale. With fill: both chunked and never
// written, so that every value reads as the fill value (0) from a file of a few KB.
void writeExplorerLine(const std::string& path, std::int64_t points, bool fill);

// Texts of `length` characters where a file's names and units are shown: "map" (3 x 4 values)
// over the scales "t" and "f", and "line" (4 values) over "f". The long_name of "map" and of
// "t", and the units of "f", are that long ("Power " then words of ten letters, so a layout can
// break them); the other texts are short.
void writeLongTexts(const std::string& path, std::int64_t length);

// Two files, dir/a.h5 and dir/b.h5, whose virtual datasets map datasets of the other file by
// its relative name. a.h5: "vcross" maps b.h5's "back", which maps "vcross" again (the library's
// read of either recursed until the stack was gone); "into" maps "back" too; "mirror" shows
// b.h5's plain "data" (1, 2, 3, 4); "round_trip" shows a.h5's own "source" (5, 6, 7, 8) through
// b.h5's "via"; "missing" maps a file that does not exist; "deep_1", "deep_3", ... "deep_9" and
// b.h5's "deep_2" ... "deep_8" nest, from file to file, nine deep down to "source". "mirror" and
// "vcross" carry a scale and labels, so the data explorer shows them as tiles.
void writeVirtualCross(const std::string& dir);

// Virtual datasets behind external links: dir/a.h5's "linked_loop" maps its own "/ext", an
// external link to dir/b.h5's "w", which maps b.h5's "w2", which maps "w" again (the loop is in
// b.h5, where the link leads); "linked" shows b.h5's "data" (1, 2, 3, 4) through the link
// "ext_data". Both carry a scale and labels, so the explorer shows them.
void writeVirtualLinks(const std::string& dir);

// A root dataset "l1" of dir/a.h5 that is an external link to the dataset "data" (1, 2, 3, 4,
// "Linked" in V) of dir/linked/b.h5, another folder; its scale "x" (10, 20, 30, 40, "Time" in s)
// is in b.h5. a.h5 has a scale "x" of its own (0 .. 3, "Position" in m) under its dataset "own".
void writeLinkedScales(const std::string& dir);

// Virtual datasets of blocks without end, whose source file names number the blocks ("%b"),
// in dir/a0.h5: "itself" maps "a%b.h5" (block 0 is a0.h5, the dataset itself); "across" maps
// b0.h5's "w", which maps "across" back; "late" maps c0.h5's plain "d" (21 .. 24) and c1.h5's
// "d", which maps "late" back; "blocks" maps s0.h5 (1 .. 4) and s1.h5 (11 .. 14), and s3.h5
// (31 .. 34) after a missing block; "percent" maps "p%%q%b.h5", which is p%q0.h5 (41 .. 44),
// not pq0.h5 (51 .. 54).
void writeVirtualBlocks(const std::string& dir);

// Virtual datasets whose source file names (relative, looked for beside the file) are made no
// regular file by the test: "fifo" maps "pipe.h5", "folder" "folder.h5", "socket" "socket.h5",
// "device" the absolute "/dev/zero", "no_file" a name that does not exist; "sound" shows the
// file's own "source" (1, 2, 3, 4). "fifo" and "sound" carry a scale and labels.
void writeVirtualNonFiles(const std::string& path);

// Virtual datasets that fan out: "top" maps all `width` datasets of level 1, each of those all
// of level 2, and so on down to `width` plain datasets at level `levels` (width ^ levels ways
// down, width * levels datasets).
void writeVirtualFan(const std::string& path, int levels, int width);

// A virtual dataset "v" of 4 x count values (over a scale, with labels) in dir/many.h5 whose
// mapping i shows the four values of dir/src_<i>.h5 (five digits or more): 4i, 4i + 1, ... With
// loopAtEnd, the last source is a virtual dataset that maps "v" back.
void writeManySources(const std::string& dir, std::int64_t count, bool loopAtEnd = false);

// A virtual dataset "v" of 4 x count values whose mapping i shows the four values of the dataset
// "d<i>" of the same file: 4i, 4i + 1, ...
void writeManyInFileSources(const std::string& path, std::int64_t count);

// A virtual dataset "v" of count values over the scale "x", with labels, whose mapping i shows
// the one value i of the file's own dataset "d" (the library holds about 20 KB for each mapping
// once "v" is open); and "sound", four values over a scale of their own.
void writeManyMappings(const std::string& path, std::int64_t count);

// The forms of layout the library writes besides its default: the superblock's version (0, 1,
// 2, or 3 for the latest format), the creation order of the virtual dataset's attributes, and
// the size of lengths (8, 4 or 2 bytes). The library picks the object header's version: 2 with
// a superblock of version 2 or 3 or with the order tracked, 1 otherwise; a version 2 superblock
// with version 1 headers (objectHeader 1) comes of keeping the free space in the file.
struct LayoutForm
{
    enum class Order { None, Tracked, Indexed };
    int superblock = 0;
    int objectHeader = 1;
    Order order = Order::None;
    std::size_t lengthSize = 8;
    // Whether the objects' times are stored (a version 2 object header then holds 16 bytes of
    // them before its first chunk's size; H5Pset_obj_track_times).
    bool times = true;
};
// A virtual dataset "v" of count values over the scale "x", with labels, whose mapping i shows
// the value i + 1 of the file's own dataset "d" (none for count 0: all fill values), and
// "sound", four values over the scale "t", in that form.
void writeLayoutMappings(const std::string& path, const LayoutForm& form, std::int64_t count);
// A virtual dataset "v" of four values over the scale "x", with labels, whose values come through
// `depth` virtual datasets in a row ("v", "n2", "n3", ...) from the dataset "d" (1, 2, 3, 4), and
// "sound", four values over the scale "t".
void writeNestedVirtual(const std::string& path, int depth);
// Puts a user block of `bytes` (512 or a larger power of 2) before a written file, moving all
// its bytes on; the superblock's base address stays as it was written.
void addUserBlock(const std::string& path, std::int64_t bytes);
// Writes `base` into the base address field of the file's version 0 superblock (8-byte
// addresses), which no checksum covers.
void setSuperblockBase(const std::string& path, std::uint64_t base);
// Damages the list of `count` mappings in a file of 8-byte lengths: its heap object's size is
// made its collection's, so that it runs past the collection.
void damageMappingList(const std::string& path, std::int64_t count);

// A virtual dataset "v" of rows x cols values whose mapping r shows row r of the file's own
// dataset "d" (rows x cols values, r * cols + c): one source, `rows` mappings.
void writeRowMappings(const std::string& path, std::int64_t rows, std::int64_t cols);

// Names of `length` characters in failures of the explorer's tiles: a dataset of V's whose
// "DIMENSION_LIST" has two entries for its one dimension, a dataset of W's over a scale of S's
// that has no "units", a dataset of X's of 2^50 values (none written), too large to read, and
// a virtual dataset of Y's whose values come from itself through one of Z's.
void writeLongNames(const std::string& path, std::int64_t length);

// A side x side dataset "data" of doubles over the scales "y" and "x", all chunked and never
// written: it reads as fill values (8 * side^2 bytes of them) from a file of a few kilobytes.
void writeFillValues(const std::string& path, std::int64_t side);

// A damaged file: the free list of its root group's local heap leads back to itself, so the
// library, reading the group, allocates list entries without end (and never returns).
void writeHeapCycle(const std::string& path);

// A damaged file: of the six attributes of the dataset "data" (DIMENSION_LIST, long_name, units
// and three nested compounds) one has a datatype that cannot be decoded, the last one stored or,
// with damagedFirst, the first; "ok" is sound and plots over the scale "x".
void writeDamagedAttributeTable(const std::string& path, bool damagedFirst = false);

// Damaged files that crash HDF5 1.10.8 as their structure is walked (crash_fixtures.cpp); each
// has the sound tile "ok" over the scale "x" beside the damaged dataset.
// The "units" of the dataset "data", a variable-length text, whose global heap object claims
// 256 MiB in a collection of 4 KiB.
void writeDamagedTextHeap(const std::string& path);
// The virtual dataset "v", whose mapping list's global heap object claims 256 MiB.
void writeDamagedVirtualHeap(const std::string& path);
// The attributes of "data", kept in a heap and indexed by a B-tree of their names, whose header
// (checksum mended) counts 1000 more than the tree holds: the library's table of them grows past
// the attributes it fills in (H5Aiterate2).
void writeGrownAttributeTable(const std::string& path);
// Sound: "data" whose first attribute "c_first" is a compound holding a compound.
// In the latest format its attributes and their datatypes are written in newer versions.
void writeSoundNestedCompound(const std::string& path, bool latestFormat = false);
// Makes the global heap object that holds `marker` (found once in the file) claim 256 MiB in
// its collection, as writeDamagedTextHeap damages its units.
void damageHeapObject(const std::string& path, const std::string& marker);
// Raises the datatype's or the dataspace's size in the attribute message of `attribute` of the
// root member `object` to `size` bytes, more than the message holds (the header's checksum
// mended in the latest format): the library reads the attribute from past the end of the object
// header (in H5Aexists), which faults only where the heap keeps no room above its top. The
// sound nested compound file so damaged: "attribute_space" and "attribute_space_ok", x's and
// ok's units, 65 KB (earliest format); "attribute_space_latest", data's nested compound
// c_first, 32 KB; "attribute_space_scale", x's NAME, 65 KB (latest format). "attribute_type":
// the fixture "attrs" whose holder's fixed_nullpad has a datatype of 32 KB; the check's heap
// faults on it as it gives freed blocks back to its top at once, without that it passed.
enum class AttributePart { datatype, dataspace };
void raiseAttributeSize(const std::string& path, const char* object, const std::string& attribute,
                        AttributePart part, std::uint16_t size);
// Grows the global heap object `index` of the file's one collection, which must hold `text`, by
// `extra` bytes, past the end of its collection: the library reads the text and what follows as
// one, and frees the collection's objects twice when it closes the file (in H5C_dest, a double
// free or a fault), so the file crashes only as it is closed. Then each of `also` changes a byte
// (its offset, what it must be before, what it becomes), as in a damaged file found so. The sound
// nested compound file so damaged: "units_past_heap", data's units (object 8, by 4 KiB);
// "long_name_past_heap", data's long_name (object 7, by 4.5 KiB, and a byte of the superblock).
// "text_list_past_heap": the fixture "odd_attributes" whose dl_text's DIMENSION_LIST (object
// 12) is so grown by 4 KiB, with two bytes more.
struct ByteChange
{
    std::size_t offset;
    unsigned char before;
    unsigned char after;
};
void growHeapText(const std::string& path, std::uint16_t index, const std::string& text,
                  std::uint64_t extra, std::initializer_list<ByteChange> also = {});
// Their names, and one written by name (std::invalid_argument for an unknown one).
const std::vector<std::string>& crashFixtureNames();
void writeCrashFixture(const std::string& name, const std::string& path);

// Names that hold the file check program's report lines (name_fixtures.cpp): the tiles
// reportLineNames() names, each four values over the scale "x" with its labels, the virtual one
// showing the file's own "source" (1, 2, 3, 4); with damaged, also "data" after them in the
// tiles' order, whose "units" is damaged as writeDamagedTextHeap's is.
const std::vector<std::string>& reportLineNames();
// The name of the virtual dataset among them.
const std::string& reportLineVirtualName();
void writeReportLineNames(const std::string& path, bool damaged = false);

// External links (link_fixtures.cpp). dir/a.h5 and dir/b.h5 both have a group "g" with a text
// "origin" ("own file", "linked file"); a.h5's "lg" is an external link to b.h5's "g". b.h5's
// "g" holds the tile "inner" (1, 2, 3 over "x"), a.h5's the tile "own_inner" (7, 8) and a text
// "only_here".
void writeLinkedGroups(const std::string& dir);
// dir/a.h5: the tile "own" (5, 6) and `count` external links "l000000", ... to the tile "data"
// (i, i + 1, i + 2, i + 3 over "x") of the files dir/f000000.h5, ... one file each.
void writeManyLinkedFiles(const std::string& dir, std::int64_t count);
// dir/m.h5 as writeManyMappings writes it (its "v" of `count` mappings), and dir/a.h5: the tile
// "own" (5, 6), "vlink", an external link to m.h5's "v", "via_soft", a soft link to "vlink",
// "mroot", an external link to m.h5's root, and "via_group", a soft link to "/mroot/v".
void writeMappingsBehindLink(const std::string& dir, std::int64_t count);
// Chains of external links. dir/c.h5: the tile "w" (1, 2, 3 over "x") and the group "g" with a
// text "origin" ("end file") and "first", a reference to "w". dir/b.h5: "l2", an external link to
// c.h5's "w", "s", a soft link to "l2", "back", an external link to a.h5's "loop", and "g2", one
// to c.h5's "g". dir/a.h5: the tile "own" (5, 6), and external links "l1" to b.h5's "l2",
// "via_soft" to its "s", "loop" to its "back" (which leads back to "loop") and "lg" to its "g2".
void writeLinkChains(const std::string& dir);
// dir/a.h5: the tile "own" (5, 6) and "chain", the first of `links` external links in a row:
// to dir/h01.h5's "chain", from there to h02.h5's, ..., the last to dir/end.h5's tile "w" (1, 2,
// 3 over "x").
void writeLinkChain(const std::string& dir, int links);

// Throws std::runtime_error when a file cannot be written.
void writeDemo(const std::string& path, const DemoOptions& options = {});

// Names accepted by writeFixture, in a fixed order.
const std::vector<std::string>& fixtureNames();
// Throws std::invalid_argument for an unknown name, std::runtime_error when writing fails.
void writeFixture(const std::string& name, const std::string& path);

// A 2-D dataset "data" of rows x cols values in the given type ("f64", "f32", "i32", "i64",
// "u32", "i16"), contiguous unless chunkRows > 0 (then chunked by that many whole rows, and
// gzip-compressed when compress is set). Element (r, c) holds r * cols + c, reduced modulo
// 2^15 for i16.
void writeMatrix(const std::string& path, const std::string& type, std::int64_t rows,
                 std::int64_t cols, std::int64_t chunkRows = 0, bool compress = false);

// The same for any rank: element i (in row-major order) holds i. Chunked by `chunk` extents
// unless it is empty.
void writeArray(const std::string& path, const std::string& type,
                const std::vector<std::int64_t>& dims, const std::vector<std::int64_t>& chunk = {},
                bool compress = false);

}  // namespace sorvan::h5w
