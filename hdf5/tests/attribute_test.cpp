/*
 * Reads every kind of attribute in the attrs fixture through an AttributeMgr, once on the root
 * group and once on the /holder dataset. The tests check values, refusal messages, shape words,
 * and that no identifier stays open. A second suite checks dimension scale references in the
 * scales fixture. SetUp opens the file and the object that attr points into, and the fixture's
 * members keep both alive for the length of each test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "hdf5/attribute_mgr.h"
#include "hdf5/h5_dataset.h"
#include "hdf5/h5_exceptions.h"
#include "hdf5/h5_file.h"
#include "hdf5/h5_group.h"
#include "hdf5/tests/fixture_files.h"
#include "testing/errors.h"

namespace sorvan::h5 {
namespace {

using test::fixture;

class Attributes : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        file = H5File::open(fixture("attrs"));
        if (std::string(GetParam()) == "group") {
            // The group or dataset is held in a member because attr points into it and must not
            // outlive it.
            group = std::make_unique<H5Group>(file->openGroup("/"));
            attr = &group->attr();
        } else {
            dataset = std::make_unique<H5Dataset>(file->openDataset("/holder"));
            attr = &dataset->attr();
        }
    }
    std::shared_ptr<H5File> file;
    std::unique_ptr<H5Group> group;
    std::unique_ptr<H5Dataset> dataset;
    const AttributeMgr* attr = nullptr;

    std::string messageOf(const std::string& name) const
    {
        // Indexes the attribute only for what it throws, and returns that exception's message.
        return sorvan::testkit::messageOf([&] { (*attr)[name]; });
    }
};

TEST_P(Attributes, NamesInIncreasingOrder)
{
    const auto& names = attr->names();
    ASSERT_FALSE(names.empty());
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_TRUE(attr->contains("cmpd"));
    // Looking up a missing name throws rather than giving an empty value.
    EXPECT_EQ(messageOf("absent"), "AttributeError : absent does not exist.");
}

TEST_P(Attributes, Numbers)
{
    EXPECT_EQ((*attr)["i32"].toInt(), -5);
    const AttrList i64s = (*attr)["i64s"].list();
    ASSERT_EQ(i64s.size(), 3u);
    EXPECT_EQ(i64s[1].toInt(), -2);
    // The unsigned 32-bit maximum still fits a signed 64-bit integer, so it reads as an integer
    // rather than as a float.
    EXPECT_EQ((*attr)["u32"].toInt(), 4294967295LL);
    // Beyond the signed range: the magnitude as a float.
    EXPECT_DOUBLE_EQ((*attr)["u64"].toFloat(), 18446744073709551615.0);
    const AttrList f64s = (*attr)["f64s"].list();
    ASSERT_EQ(f64s.size(), 3u);
    EXPECT_DOUBLE_EQ(f64s[2].toFloat(), -2.5);
    EXPECT_DOUBLE_EQ((*attr)["f32"].toFloat(), 0.25);
}

TEST_P(Attributes, Texts)
{
    // Fixed-length texts lose their padding, whatever the padding rule.
    EXPECT_EQ((*attr)["fixed_nullpad"].text(), "volts");
    EXPECT_EQ((*attr)["fixed_nullterm"].text(), "volts");
    EXPECT_EQ((*attr)["fixed_spacepad"].text(), "mV");
    EXPECT_EQ((*attr)["long_name"].text(), "Bias voltage");
    // Multi-byte UTF-8 text comes back byte for byte.
    EXPECT_EQ((*attr)["unit_utf8"].text(), "\xC2\xB5V \xCE\xA9");
    // An attribute whose text was never set reads as the empty string.
    EXPECT_EQ((*attr)["unset"].text(), "");
    const AttrList labels = (*attr)["labels"].list();
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[0].text(), "x");
    EXPECT_EQ(labels[2].text(), "z");
}

TEST_P(Attributes, CompoundsKeepMemberOrderAndNest)
{
    const AttrValue one = (*attr)["cmpd"];
    ASSERT_TRUE(one.isMap());
    ASSERT_EQ(one.map().size(), 2u);
    // Members come back by position, in the compound's own order.
    EXPECT_EQ(one.map()[0].first, "a");
    EXPECT_EQ(one.map()[0].second.toInt(), 7);
    EXPECT_EQ(one.map()[1].first, "b");
    EXPECT_DOUBLE_EQ(one.map()[1].second.toFloat(), 2.5);

    const AttrList two = (*attr)["cmpds"].list();
    ASSERT_EQ(two.size(), 2u);
    // The pointers are used without a null check, since the fixture's compounds have both members.
    EXPECT_EQ(two[1].member("a")->toInt(), 2);
    EXPECT_DOUBLE_EQ(two[1].member("b")->toFloat(), -1.0);

    const AttrValue nested = (*attr)["nested"];
    const AttrValue* inner = nested.member("inner");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->member("a")->toInt(), -3);
    EXPECT_EQ(inner->member("s")->text(), "nested text");
    // A reference inside a compound opens its target just as a top-level reference does.
    ASSERT_TRUE(nested.member("ref")->isDataset());
    EXPECT_EQ(nested.member("ref")->dataset()->path(), "/holder");
}

TEST_P(Attributes, ReferencesOpenNewObjects)
{
    const AttrValue ds = (*attr)["ref_ds"];
    ASSERT_TRUE(ds.isDataset());
    EXPECT_EQ(ds.dataset()->path(), "/holder");
    EXPECT_EQ(ds.dataset()->getData().flat().toVector(), (std::vector<double>{1.0, 2.0}));
    const AttrValue again = (*attr)["ref_ds"];
    // Each read opens the referenced object anew, so two reads of one reference hold distinct
    // identifiers.
    EXPECT_NE(again.dataset()->datasetId(), ds.dataset()->datasetId());

    const AttrValue grp = (*attr)["ref_grp"];
    ASSERT_TRUE(grp.isGroup());
    EXPECT_EQ(grp.group()->path(), "/grp");
    EXPECT_EQ(grp.group()->dataset("inside").path(), "/grp/inside");

    const AttrList refs = (*attr)["refs"].list();
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_TRUE(refs[0].isDataset());
    EXPECT_TRUE(refs[1].isGroup());

    // A reference to a named datatype is refused with the name and code that objectTypeName gives
    // for 2.
    EXPECT_EQ(messageOf("ref_type"), "object type H5O_TYPE_NAMED_DATATYPE (2) not supported");
}

TEST_P(Attributes, Sequences)
{
    const AttrList ints = (*attr)["vlen_ints"].list();
    ASSERT_EQ(ints.size(), 2u);
    ASSERT_EQ(ints[0].list().size(), 3u);
    EXPECT_EQ(ints[0].list()[2].toInt(), 3);
    ASSERT_EQ(ints[1].list().size(), 1u);
    EXPECT_EQ(ints[1].list()[0].toInt(), 4);
    const AttrList texts = (*attr)["vlen_texts"].list();
    ASSERT_EQ(texts.size(), 1u);
    ASSERT_EQ(texts[0].list().size(), 2u);
    EXPECT_EQ(texts[0].list()[1].text(), "bc");
}

TEST_P(Attributes, UnsupportedClassesAndRanks)
{
    EXPECT_EQ(messageOf("i16"), "Currenly only supporting signed int32 and int64.");
    EXPECT_EQ(messageOf("fixed_list"), "Rank 1 Non-variable strings are currently not supported");
    EXPECT_EQ(messageOf("arr"), "Array attributes currently not supported.");
    // These kinds throw typed exceptions that carry no words of their own; the next test checks
    // the words the manager adds.
    EXPECT_THROW((*attr)["rank2"], H5RankException);
    EXPECT_THROW((*attr)["enum"], H5TTypeException);
    EXPECT_THROW((*attr)["bits"], H5TTypeException);
    EXPECT_THROW((*attr)["blob"], H5TTypeException);
    EXPECT_THROW((*attr)["ref_region"], H5TTypeException);
}

// The two refusals that carry no words where they are raised get them from the manager: the
// attribute's name and what it holds, never the exception's class name.
TEST_P(Attributes, RefusedKindsAreSaidInWords)
{
    const std::pair<const char*, const char*> cases[] = {
        {"rank2", "the attribute rank2 is a 2 x 2 array of integers, which cannot be read"},
        {"enum", "the attribute enum is a single enumeration value, which cannot be read"},
        {"bits", "the attribute bits is a single bit field, which cannot be read"},
        {"blob", "the attribute blob is a single opaque value, which cannot be read"},
        {"ref_region",
         "the attribute ref_region is a single region reference, which cannot be read"},
    };
    for (const auto& [name, words] : cases) {
        EXPECT_EQ(messageOf(name), words);
    }
    // What each attribute holds, told without reading it.
    EXPECT_EQ(attr->shapeOf("f64s").words, "a list of 3 floats");
    EXPECT_EQ(attr->shapeOf("u32").words, "a single unsigned integer");
    EXPECT_EQ(attr->shapeOf("i16").words, "a single 16-bit integer");
    EXPECT_EQ(attr->shapeOf("cmpds").words, "a list of 2 compounds of 2 members");
    EXPECT_EQ(attr->shapeOf("vlen_texts").words, "a list of 1 variable-length list of texts");
    EXPECT_EQ(attr->shapeOf("arr").words, "a single array of integers");
    // The text flag holds for a single text but not for a list of texts such as labels.
    EXPECT_TRUE(attr->shapeOf("long_name").text);
    EXPECT_FALSE(attr->shapeOf("labels").text);
    EXPECT_FALSE(attr->shapeOf("vlen_ints").referenceLists);
}

TEST_P(Attributes, EveryReadClosesWhatItOpened)
{
    for (const auto& name : attr->names()) {
        // Every read must close what it opened, including the refused reads and the failed lookup
        // of an absent name.
        test::expectNoOpenObjects([&] { (*attr)[name]; }, name);
    }
    test::expectNoOpenObjects([&] { (*attr)["absent"]; }, "absent");
}

// Runs each TEST_P twice, with GetParam giving "group" and then "dataset".
INSTANTIATE_TEST_SUITE_P(OnGroupAndDataset, Attributes, ::testing::Values("group", "dataset"));

TEST(DimensionScales, DimensionListGivesTheAttachedScales)
{
    auto file = H5File::open(fixture("scales"));
    H5Group root = file->openGroup("/");
    H5Dataset a = root.dataset("a");
    // DIMENSION_LIST holds one list per dimension of a, each a list of references to the scales
    // attached to that dimension.
    const AttrList dims = a.attr()["DIMENSION_LIST"].list();
    ASSERT_EQ(dims.size(), 2u);
    ASSERT_EQ(dims[0].list().size(), 1u);
    const auto& t = dims[0].list()[0].dataset();
    const auto& f = dims[1].list()[0].dataset();
    EXPECT_EQ(t->path(), "/t");
    EXPECT_EQ(f->path(), "/f");
    EXPECT_EQ(t->attr()["long_name"].text(), "Time");
    EXPECT_EQ(f->attr()["units"].text(), "Hz");
    // A scale opened through a reference reads its values like a dataset opened by path.
    EXPECT_EQ(f->getData().flat().toVector(), (std::vector<double>{1.0, 2.0, 3.0, 4.0}));
    // A dimension with two scales lists both, in attachment order.
    const AttrList cDims = root.dataset("c").attr()["DIMENSION_LIST"].list();
    ASSERT_EQ(cDims[0].list().size(), 2u);
    EXPECT_EQ(cDims[0].list()[0].dataset()->path(), "/f");
    EXPECT_EQ(cDims[0].list()[1].dataset()->path(), "/s2");
    // Scales themselves carry the convention's attributes.
    EXPECT_EQ(t->attr()["CLASS"].text(), "DIMENSION_SCALE");
    // Only the fact that REFERENCE_LIST reads as a list is checked, not its contents.
    EXPECT_TRUE(t->attr()["REFERENCE_LIST"].isList());
    // A dataset with no attached scales has no DIMENSION_LIST attribute at all.
    EXPECT_FALSE(root.dataset("x").attr().contains("DIMENSION_LIST"));
    // Reading the list of references, which opens each scale, must still close every identifier it
    // opened.
    test::expectNoOpenObjects([&] { a.attr()["DIMENSION_LIST"]; }, "DIMENSION_LIST");
}

}  // namespace
}  // namespace sorvan::h5
