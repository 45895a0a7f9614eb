#include <gtest/gtest.h>

#include <hdf5.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "hdf5/attr_value.h"
#include "hdf5/h5_dataset.h"
#include "hdf5/h5_exceptions.h"
#include "hdf5/h5_file.h"
#include "hdf5/h5_group.h"
#include "hdf5/tests/fixture_files.h"
#include "testing/errors.h"
#include "testing/lowered_limit.h"
#include "testing/open_descriptors.h"
#include "tools/h5_writer/h5_writer.h"

namespace sorvan::h5 {
namespace {

using sorvan::testkit::messageOf;
using sorvan::testkit::openDescriptors;

std::vector<double> values(const nd::ndarray& a)
{
    return a.flat().toVector();
}

std::string folder(const std::string& name)
{
    return (test::fixtureDir() / name).string();
}

// Sets an environment variable for its life, and puts back what it was.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, const std::string& value) : _name(name)
    {
        if (const char* was = std::getenv(name)) {
            _was = was;
        }
        _set = setenv(name, value.c_str(), 1) == 0;
    }
    ~ScopedEnv()
    {
        if (_was) {
            setenv(_name, _was->c_str(), 1);
        } else {
            unsetenv(_name);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    bool set() const { return _set; }

private:
    const char* _name;
    std::optional<std::string> _was;
    bool _set = false;
};

// The places the library looks for a linked file, in its order.
TEST(ExternalFileCandidates, FollowTheLibrarysSearchOrder)
{
    struct Case
    {
        const char* linking;
        const char* name;
        const char* env;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"/data/run/a.h5", "b.h5", nullptr, {"/data/run/b.h5", "b.h5"}},
        {"a.h5", "b.h5", nullptr, {"b.h5"}},
        {"sub/a.h5", "more/b.h5", nullptr, {"sub/more/b.h5", "more/b.h5"}},
        // An absolute name as it is first, then cut to its last part.
        {"/data/a.h5", "/old/place/b.h5", nullptr, {"/old/place/b.h5", "/data/b.h5", "b.h5"}},
        // The variable's folders come before the linking file's, empty ones left out.
        {"/data/a.h5", "b.h5", "/p1::/p2/", {"/p1/b.h5", "/p2/b.h5", "/data/b.h5", "b.h5"}},
        {"/a.h5", "b.h5", "", {"/b.h5", "b.h5"}},
        // A name that ends in "/" has no file part to look for elsewhere.
        {"/data/a.h5", "/dir/", nullptr, {"/dir/"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(externalFileCandidates(c.linking, c.name, c.env), c.expected)
            << c.linking << " " << c.name;
    }
}

// A group behind an external link is opened in the linked file: its attributes and members are
// the linked group's, not those of the group of the same path in the linking file.
TEST(H5Group, AGroupBehindAnExternalLinkIsReadFromTheLinkedFile)
{
    const std::string dir = folder("linked_groups");
    sorvan::h5w::writeLinkedGroups(dir);
    const std::shared_ptr<H5File> file = H5File::open(dir + "/a.h5");
    const H5Group root = file->openGroup("/");
    EXPECT_EQ(root.groups(), (std::vector<std::string>{"g", "lg"}));
    ASSERT_NE(root.externalLink("lg"), nullptr);
    EXPECT_EQ(root.externalLink("lg")->file, "b.h5");
    EXPECT_EQ(root.externalLink("lg")->object, "/g");
    EXPECT_EQ(root.externalLink("g"), nullptr);

    const H5Group linked = root.group("lg");
    EXPECT_EQ(linked.attr().names(), (std::vector<std::string>{"origin"}));
    EXPECT_EQ(linked.attr()["origin"].text(), "linked file");
    EXPECT_EQ(linked.datasets(), (std::vector<std::string>{"inner", "x"}));
    EXPECT_EQ(values(linked.dataset("inner").getData()), (std::vector<double>{1.0, 2.0, 3.0}));
    // Its scale is looked up in the linked file too.
    EXPECT_EQ(linked.memberHasAttribute("inner", "DIMENSION_LIST"), true);

    const H5Group own = root.group("g");
    EXPECT_EQ(own.attr()["origin"].text(), "own file");
    EXPECT_EQ(own.datasets(), (std::vector<std::string>{"own_inner", "x"}));
}

// Each member is asked of its own object, wherever links of other kinds sort among the hard
// ones: a virtual dataset of more mappings than a listing opens is not opened, whatever sorts
// before it.
TEST(H5Group, EveryMemberIsAskedOfItsOwnObject)
{
    const std::string dir = folder("mixed_members");
    std::filesystem::create_directories(dir);
    sorvan::h5w::writeManyMappings(dir + "/m.h5", 1500);
    {
        const hid_t other =
            H5Fcreate((dir + "/other.h5").c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
        ASSERT_GE(other, 0);
        const hsize_t two = 2;
        const hid_t space = H5Screate_simple(1, &two, nullptr);
        H5Dclose(H5Dcreate2(other, "data", H5T_NATIVE_DOUBLE, space, H5P_DEFAULT, H5P_DEFAULT,
                            H5P_DEFAULT));
        H5Sclose(space);
        H5Fclose(other);
        const hid_t f = H5Fopen((dir + "/m.h5").c_str(), H5F_ACC_RDWR, H5P_DEFAULT);
        ASSERT_GE(f, 0);
        ASSERT_GE(H5Lcreate_external("other.h5", "/data", f, "a_link", H5P_DEFAULT, H5P_DEFAULT),
                  0);
        ASSERT_GE(H5Lcreate_soft("/sound", f, "b_soft", H5P_DEFAULT, H5P_DEFAULT), 0);
        H5Fclose(f);
    }
    const std::shared_ptr<H5File> file = H5File::open(dir + "/m.h5");
    const H5Group root = file->openGroup("/");
    struct Case
    {
        const char* member;
        std::optional<bool> has;
    };
    for (const Case& c : std::vector<Case>{{"a_link", false},
                                           {"b_soft", true},
                                           {"d", false},
                                           {"sound", true},
                                           {"v", std::nullopt},
                                           {"x", false}}) {
        ASSERT_TRUE(root.isDataset(c.member)) << c.member;
        EXPECT_EQ(root.memberHasAttribute(c.member, "DIMENSION_LIST"), c.has) << c.member;
    }
    // Nothing of it was left open.
    EXPECT_EQ(file->openObjectCount(), 2);
}

// Soft links to one object are answered as that object, for the attribute asked each time.
TEST(H5Group, SoftLinksAreAnsweredAsTheObjectTheyLeadTo)
{
    const std::string path = folder("soft_answers.h5");
    {
        const hid_t f = H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, H5P_DEFAULT);
        ASSERT_GE(f, 0);
        const hsize_t two = 2;
        const hid_t space = H5Screate_simple(1, &two, nullptr);
        const hid_t one = H5Screate(H5S_SCALAR);
        for (const auto& [name, attribute] : {std::pair{"a", "X"}, std::pair{"b", "Y"}}) {
            const hid_t d = H5Dcreate2(f, name, H5T_NATIVE_DOUBLE, space, H5P_DEFAULT, H5P_DEFAULT,
                                       H5P_DEFAULT);
            H5Aclose(H5Acreate2(d, attribute, H5T_NATIVE_DOUBLE, one, H5P_DEFAULT, H5P_DEFAULT));
            H5Dclose(d);
        }
        for (const auto& [link, target] :
             {std::pair{"la1", "/a"}, std::pair{"la2", "/a"}, std::pair{"lb", "/b"}}) {
            ASSERT_GE(H5Lcreate_soft(target, f, link, H5P_DEFAULT, H5P_DEFAULT), 0);
        }
        H5Sclose(one);
        H5Sclose(space);
        H5Fclose(f);
    }
    const std::shared_ptr<H5File> file = H5File::open(path);
    const H5Group root = file->openGroup("/");
    struct Case
    {
        const char* member;
        const char* attribute;
        bool has;
    };
    for (const Case& c : std::vector<Case>{{"la1", "X", true},
                                           {"la2", "X", true},
                                           {"lb", "X", false},
                                           {"la2", "Y", false},
                                           {"lb", "Y", true},
                                           {"la1", "X", true}}) {
        EXPECT_EQ(root.memberHasAttribute(c.member, c.attribute), c.has)
            << c.member << " " << c.attribute;
    }
}

// A chain of external links, directly or through a soft link on the way, is followed to the
// file it ends in: the dataset is opened and its scale read there, as the library itself would
// reach it. A chain that comes back to a link it passed is listed, and its open says so.
TEST(H5Group, ChainsOfExternalLinksAreFollowedToTheFileTheyEndIn)
{
    const std::string dir = folder("link_chains");
    sorvan::h5w::writeLinkChains(dir);
    // Opened by its path alone, while nothing holds the chain's files open: the library's walk
    // opens them itself, under other numbers than the reader's opens give them.
    for (const char* name : {"l1", "via_soft"}) {
        EXPECT_EQ(test::readOutcome(dir + "/a.h5", name), "1 2 3") << name;
    }
    const std::shared_ptr<H5File> file = H5File::open(dir + "/a.h5");
    const H5Group root = file->openGroup("/");
    EXPECT_EQ(root.datasets(), (std::vector<std::string>{"l1", "loop", "own", "via_soft", "x"}));
    EXPECT_EQ(root.groups(), (std::vector<std::string>{"lg"}));
    for (const char* name : {"l1", "via_soft"}) {
        EXPECT_EQ(root.memberHasAttribute(name, "DIMENSION_LIST"), true) << name;
        const H5Dataset d = root.dataset(name);
        EXPECT_EQ(d.file()->path(), dir + "/c.h5") << name;
        EXPECT_EQ(values(d.getData()), (std::vector<double>{1.0, 2.0, 3.0})) << name;
        const AttrValue dims = d.attr()["DIMENSION_LIST"];
        ASSERT_TRUE(dims.isList()) << name;
        EXPECT_EQ(values(dims.list().at(0).list().at(0).dataset()->getData()),
                  (std::vector<double>{0.0, 1.0, 2.0}))
            << name;
        // Opened by its path in the first file, the library follows the chain; it is counted in
        // the file the chain ends in first.
        EXPECT_EQ(test::readOutcome(dir + "/a.h5", name), "1 2 3") << name;
    }
    const std::string loop =
        "the link loop cannot be followed: the links it leads through come round in a loop to "
        "a.h5:/loop again";
    EXPECT_EQ(root.memberHasAttribute("loop", "DIMENSION_LIST"), std::nullopt);
    EXPECT_EQ(messageOf([&] { root.dataset("loop"); }), loop);
    EXPECT_EQ(values(root.dataset("own").getData()), (std::vector<double>{5.0, 6.0}));
}

// A group at the end of a chain refers into the file it is in, however it was opened: through
// the listing, or by its path in the first file, where the library follows the links.
TEST(H5Group, AGroupAtTheEndOfAChainRefersIntoItsOwnFile)
{
    const std::string dir = folder("link_chain_group");
    sorvan::h5w::writeLinkChains(dir);
    const std::shared_ptr<H5File> file = H5File::open(dir + "/a.h5");
    const H5Group root = file->openGroup("/");
    for (const H5Group& g : {root.group("lg"), file->openGroup("/lg/")}) {
        EXPECT_EQ(g.attr()["origin"].text(), "end file") << g.path();
        const AttrValue first = g.attr()["first"];
        ASSERT_TRUE(first.isDataset()) << g.path();
        EXPECT_EQ(values(first.dataset()->getData()), (std::vector<double>{1.0, 2.0, 3.0}))
            << g.path();
    }
}

// The library follows 16 soft or external links in a row on one path (its default link access
// list) and fails at the 17th; a chain is followed as far, and one link more is refused in words
// that say so.
TEST(H5Group, AChainIsFollowedAsFarAsTheLibraryFollowsIt)
{
    for (const int links : {2, 16, 17}) {
        const std::string dir = folder("link_chain_" + std::to_string(links));
        sorvan::h5w::writeLinkChain(dir, links);
        {
            const hid_t f = H5Fopen((dir + "/a.h5").c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
            ASSERT_GE(f, 0);
            const hid_t d = H5Dopen2(f, "/chain", H5P_DEFAULT);
            ASSERT_EQ(d >= 0, links <= 16) << links;
            if (d >= 0) {
                H5Dclose(d);
            }
            H5Fclose(f);
        }
        const std::shared_ptr<H5File> file = H5File::open(dir + "/a.h5");
        const H5Group root = file->openGroup("/");
        ASSERT_TRUE(root.isDataset("chain")) << links;
        if (links <= 16) {
            EXPECT_EQ(root.memberHasAttribute("chain", "DIMENSION_LIST"), true) << links;
            EXPECT_EQ(values(root.dataset("chain").getData()), (std::vector<double>{1.0, 2.0, 3.0}))
                << links;
        } else {
            EXPECT_EQ(messageOf([&] { root.dataset("chain"); }),
                      "the link chain cannot be followed: it leads through more than 16 links in "
                      "a row, more than the HDF5 library follows");
        }
    }
}

// Reading every one of many linked datasets keeps only a few linked files open.
TEST(H5File, LinkedFilesAreLetGo)
{
    const std::string dir = folder("linked_20");
    sorvan::h5w::writeManyLinkedFiles(dir, 20);
    const std::int64_t before = openDescriptors();
    {
        const std::shared_ptr<H5File> file = H5File::open(dir + "/a.h5");
        const H5Group root = file->openGroup("/");
        ASSERT_EQ(root.datasets().size(), 22u);  // own, x and 20 links
        std::int64_t most = 0;
        for (int i = 0; i < 20; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "l%06d", i);
            EXPECT_EQ(root.memberHasAttribute(name, "DIMENSION_LIST"), true) << name;
            const H5Dataset d = root.dataset(name);
            EXPECT_EQ(values(d.getData()),
                      (std::vector<double>{i + 0.0, i + 1.0, i + 2.0, i + 3.0}));
            most = std::max(most, openDescriptors() - before);
        }
        // The file itself, the 8 kept and the one read.
        EXPECT_LE(most, 1 + 8 + 1);
        EXPECT_LE(openObjectCountAll(0x1u /* files */), 1 + 8);
    }
    EXPECT_EQ(openDescriptors(), before);
}

// A linked file is looked for under the folders of HDF5_EXT_PREFIX, as the library does; one
// found nowhere leaves its link out of the lists.
TEST(H5File, LinkedFilesAreFoundThroughTheEnvironmentsPrefix)
{
    const std::string dir = folder("linked_prefix");
    sorvan::h5w::writeManyLinkedFiles(dir, 1);
    std::filesystem::create_directories(dir + "/elsewhere");
    std::filesystem::rename(dir + "/f000000.h5", dir + "/elsewhere/f000000.h5");
    {
        const std::shared_ptr<H5File> file = H5File::open(dir + "/a.h5");
        const H5Group root = file->openGroup("/");
        EXPECT_EQ(root.datasets(), (std::vector<std::string>{"own", "x"}));
        EXPECT_EQ(messageOf([&] { root.dataset("l000000"); }),
                  "'l000000' is not part of this group");
    }
    {
        const ScopedEnv prefix("HDF5_EXT_PREFIX", dir + "/nothing:" + dir + "/elsewhere");
        ASSERT_TRUE(prefix.set());
        const std::shared_ptr<H5File> file = H5File::open(dir + "/a.h5");
        const H5Group root = file->openGroup("/");
        EXPECT_EQ(root.datasets(), (std::vector<std::string>{"l000000", "own", "x"}));
        EXPECT_EQ(values(root.dataset("l000000").getData()),
                  (std::vector<double>{0.0, 1.0, 2.0, 3.0}));
    }
}

// Past the descriptor limit a link is refused in words that say so, as a virtual dataset's
// sources are, not with the system's "Too many open files"; what is in the file itself reads.
TEST(H5File, ALinkPastTheDescriptorLimitIsRefusedInWords)
{
    const std::string dir = folder("linked_limit");
    sorvan::h5w::writeManyLinkedFiles(dir, 2);
    const std::shared_ptr<H5File> file = H5File::open(dir + "/a.h5");
    const testkit::LoweredLimit limit(RLIMIT_NOFILE, openDescriptors() + 40);
    ASSERT_TRUE(limit.set());
    const H5Group root = file->openGroup("/");
    EXPECT_EQ(root.datasets(), (std::vector<std::string>{"l000000", "l000001", "own", "x"}));
    const std::string message = messageOf([&] { root.dataset("l000001"); });
    EXPECT_TRUE(
        message.starts_with("the link l000001 cannot be followed: it leads to the other "
                            "file f000001.h5, and the program may open only "))
        << message;
    EXPECT_TRUE(message.ends_with(" more files at once")) << message;
    EXPECT_EQ(values(root.dataset("own").getData()), (std::vector<double>{5.0, 6.0}));
}

}  // namespace
}  // namespace sorvan::h5
