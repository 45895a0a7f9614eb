/*
 * Checks how model builders behave. It covers which missing member a build reports, and that a
 * broken nested builder takes precedence. It checks that an unchanged builder hands back the same
 * instance, and that defaults appear in fresh builders. It also checks that equality and hashing
 * cover every member, and that toString nests models and hides secret values.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "service_client/model/models.h"
#include "testing/errors.h"

namespace brannoc {
namespace {

using sorvan::DateTime;

// The last two arguments come out as .123456Z in text, so the value carries a sub-millisecond part
// that formatting must keep.
const DateTime kT = DateTime::utc(2024, 3, 5, 10, 0, 0, 123, 456);

// Sets every Required member of ScopeRead and leaves the Nullable schema unset, so build succeeds
// as is.
ScopeRead::Builder scopeBuilder()
{
    ScopeRead::Builder b;
    b.name("Lab").uuid("s-1").description("d").archived(false).created(kT).modified(kT);
    return b;
}

// Taking auto&& lets a temporary such as DatasetUuid::Builder() be passed; returns the message
// that build throws.
std::string buildError(auto&& builder)
{
    return sorvan::testkit::messageOf([&] { (void)builder.build(); });
}

TEST(ModelBuilding, RequiredMemberErrorNamesClassAndFirstMissingMember)
{
    // Only uuid is set, but name is the first row of ScopeRead, so name is the member reported.
    ScopeRead::Builder b;
    b.uuid("u");
    EXPECT_EQ(buildError(b),
              "Tried to construct class \"ScopeRead\" with null for non-nullable field \"name\".");
    // With all but modified set, the report moves to modified; schema is Nullable and is never
    // reported.
    b.name("n").description("d").archived(true).created(kT);
    EXPECT_EQ(buildError(b),
              "Tried to construct class \"ScopeRead\" with null for non-nullable field "
              "\"modified\".");
    EXPECT_THROW(b.build(), RequiredMemberError);
    // userType is Defaulted for UserCreate, so password is the only gap reported.
    UserCreate::Builder u;
    u.username("a").firstname("b").lastname("c").email("d");
    EXPECT_EQ(buildError(u),
              "Tried to construct class \"UserCreate\" with null for non-nullable field "
              "\"password\".");
    EXPECT_EQ(buildError(DatasetUuid::Builder()),
              "Tried to construct class \"DatasetUuid\" with null for non-nullable field "
              "\"anyOf\".");
}

TEST(ModelBuilding, BrokenNestedBuilderWinsOverMissingPlainMember)
{
    // Asking for the schema builder puts an empty one in the slot, which lacks its uuid.
    ScopeRead::Builder b = scopeBuilder();
    b.schema();
    EXPECT_EQ(buildError(b),
              "Tried to build class \"ScopeRead\" but nested builder for field \"schema\" threw: "
              "Tried to construct class \"SchemaRead\" with null for non-nullable field "
              "\"uuid\".");
    // Even with name cleared, the nested failure is what surfaces, as a NestedMemberError.
    b.name(std::nullopt);
    EXPECT_THROW(b.build(), NestedMemberError);
    // Clearing the slot with std::nullopt discards the broken builder; with name restored, the
    // build succeeds with no schema.
    b.schema(std::nullopt).name("Lab");
    EXPECT_FALSE(b.build().schema());

    // A required nested model never set builds from an empty builder.
    DatasetRead::Builder d;
    // Every plain Required member is set and scope is not, yet the failure comes from the nested
    // ScopeRead builder.
    d.uuid("d").collected(kT).name("n").creator("c").ranking(0).created(kT).modified(kT);
    EXPECT_EQ(buildError(d),
              "Tried to build class \"DatasetRead\" but nested builder for field \"scope\" threw: "
              "Tried to construct class \"ScopeRead\" with null for non-nullable field \"name\".");
    d.scope(scopeBuilder());
    const DatasetRead ds = d.build();
    // keywords and files come out as empty lists without being set, while attributes stays absent.
    EXPECT_TRUE(ds.keywords().empty());
    EXPECT_TRUE(ds.files().empty());
    EXPECT_FALSE(ds.attributes());
    EXPECT_EQ(ds.scope().name(), "Lab");
}

TEST(ModelBuilding, RebuildWithoutChangeReturnsTheSameValue)
{
    ScopeRead::Builder b = scopeBuilder();
    const ScopeRead first = b.build();
    // isSameInstance checks identity, not equality: a second build with no change in between
    // returns the first object.
    EXPECT_TRUE(b.build().isSameInstance(first));

    // Changing the builder after a build leaves the value already built untouched.
    b.name("Other");
    const ScopeRead second = b.build();
    EXPECT_EQ(first.name(), "Lab");
    EXPECT_EQ(second.name(), "Other");
    EXPECT_NE(first, second);

    // toBuilder copies nothing until the first change.
    ScopeRead::Builder again = first.toBuilder();
    EXPECT_TRUE(again.build().isSameInstance(first));
    again.description("changed");
    EXPECT_EQ(again.build().description(), "changed");
    EXPECT_EQ(first.description(), "d");

    // A nested model comes out of the wrapped value as its own wrapping builder.
    ScopeRead::Builder withSchema = scopeBuilder();
    withSchema.schema()
        .uuid("x")
        .name("old")
        .schema(JsonValue::emptyObject())
        .created(kT)
        .modified(kT);
    const ScopeRead original = withSchema.build();
    ScopeRead::Builder changed = original.toBuilder();
    // Editing the nested builder reached through toBuilder changes only the copy. The nested uuid,
    // which was not touched, carries over.
    changed.schema().name("new");
    EXPECT_EQ(changed.build().schema()->name(), "new");
    EXPECT_EQ(original.schema()->name(), "old");
    EXPECT_EQ(changed.build().schema()->uuid(), "x");

    // replace() wraps; a nested builder reached through an accessor unwraps it.
    DatasetSearch::Builder s;
    // scopeUuids() hands out the list for in-place editing. The second push_back happens after one
    // was built and does not reach it.
    s.scopeUuids().push_back("a");
    const DatasetSearch one = s.build();
    s.scopeUuids().push_back("b");
    EXPECT_EQ(*one.scopeUuids(), StringList{"a"});
    EXPECT_EQ(*s.build().scopeUuids(), (StringList{"a", "b"}));
    // Loading a built value back into the builder makes the next build return that very instance.
    s.replace(one);
    EXPECT_TRUE(s.build().isSameInstance(one));
}

TEST(ModelBuilding, DefaultsApplyToEveryNewBuilder)
{
    EXPECT_EQ(UserCreate::Builder().userType(), UserType::standardUser);
    // userType is Optional in UserUpdate, so a fresh builder has none, unlike the UserCreate
    // default.
    EXPECT_FALSE(UserUpdate::Builder().userType());
    EXPECT_EQ(SchemaCreate::Builder().description(), "");
    EXPECT_FALSE(SchemaUpdate::Builder().description());
    EXPECT_EQ(FileSignedUploadLinks::Builder().partSize(), 5242880);
    EXPECT_EQ(Token::Builder().tokenType(), "bearer");
    // The default from the builder's construction survives a later update callback that sets other
    // members.
    auto updated = UserCreate::Builder().update([](UserCreate::Builder& b) {
        b.username("a").firstname("b").lastname("c").email("d").password("p");
    });
    EXPECT_EQ(updated.build().userType(), UserType::standardUser);
}

TEST(ModelBuilding, EqualityAndHashCoverEveryMember)
{
    const ScopeRead a = scopeBuilder().build();
    const ScopeRead b = scopeBuilder().build();
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.hash(), b.hash());
    // Equal by value and by hash, yet two separate instances.
    EXPECT_FALSE(a.isSameInstance(b));

    // Same instant, but local: not equal.
    ScopeRead::Builder local = scopeBuilder();
    // The local form of kT is the same instant but compares unequal, so the zone takes part in
    // equality.
    local.created(kT.toLocal());
    EXPECT_NE(a, local.build());

    const auto withSchema = [](const char* schemaText) {
        ScopeRead::Builder s = scopeBuilder();
        s.schema()
            .uuid("x")
            .name("n")
            .schema(JsonValue::parse(schemaText))
            .created(kT)
            .modified(kT);
        return s.build();
    };
    // Free JSON compares objects regardless of key order and numbers by value, so 1 equals 1.0.
    EXPECT_EQ(withSchema(R"({"a":1,"b":[1,2]})"), withSchema(R"({"b":[1,2],"a":1.0})"));
    EXPECT_EQ(withSchema(R"({"a":1,"b":[1,2]})").hash(), withSchema(R"({"b":[1,2],"a":1})").hash());
    // Array order matters: [1,2] and [2,1] differ.
    EXPECT_NE(withSchema(R"({"b":[1,2]})"), withSchema(R"({"b":[2,1]})"));
    EXPECT_NE(withSchema(R"({"b":[1,2]})"), a);

    // Maps compare without regard to order.
    auto search = [](StringListMap m) {
        return DatasetSearch::create([&](DatasetSearch::Builder& b) { b.attributes(m); });
    };
    EXPECT_EQ(search({{"x", {"1"}}, {"y", {}}}), search({{"y", {}}, {"x", {"1"}}}));
    EXPECT_EQ(search({{"x", {"1"}}, {"y", {}}}).hash(), search({{"y", {}}, {"x", {"1"}}}).hash());
    EXPECT_NE(search({{"x", {"1"}}}), search({{"x", {"2"}}}));

    // a and b collapse into one entry and the local variant stays separate, giving 2.
    std::unordered_set<ScopeRead> set{a, b, local.build()};
    EXPECT_EQ(set.size(), 2u);

    EXPECT_NE(UserUpdate::create([](auto& u) { u.userType(UserType::admin); }),
              UserUpdate::create([](auto& u) { u.userType(UserType::superuser); }));
}

TEST(ModelBuilding, TextFormNestsAndMasksSecrets)
{
    ScopeRead::Builder s = scopeBuilder();
    s.description(std::nullopt);
    DatasetRead::Builder d;
    d.uuid("d-1").collected(kT).name("run").creator("ann").ranking(1).created(kT).modified(kT);
    d.keywords(StringList{"a", "b"});
    d.scope(scopeBuilder());
    d.scope()
        .schema()
        .uuid("x")
        .name("n")
        .schema(JsonValue::parse(R"({"k":1})"))
        .created(kT)
        .modified(kT);
    // Each nesting level indents two more spaces, and every member line ends with a comma. Absent
    // optional members such as altUid and attributes are left out. Empty lists and the empty
    // Defaulted description are printed.
    EXPECT_EQ(d.build().toString(),
              "DatasetRead {\n"
              "  uuid=d-1,\n"
              "  collected=2024-03-05T10:00:00.123456Z,\n"
              "  name=run,\n"
              "  creator=ann,\n"
              "  keywords=[a, b],\n"
              "  ranking=1,\n"
              "  created=2024-03-05T10:00:00.123456Z,\n"
              "  modified=2024-03-05T10:00:00.123456Z,\n"
              "  scope=ScopeRead {\n"
              "    name=Lab,\n"
              "    uuid=s-1,\n"
              "    description=d,\n"
              "    archived=false,\n"
              "    created=2024-03-05T10:00:00.123456Z,\n"
              "    modified=2024-03-05T10:00:00.123456Z,\n"
              "    schema=SchemaRead {\n"
              "      uuid=x,\n"
              "      name=n,\n"
              "      description=,\n"
              "      schema={\"k\":1},\n"
              "      created=2024-03-05T10:00:00.123456Z,\n"
              "      modified=2024-03-05T10:00:00.123456Z,\n"
              "    },\n"
              "  },\n"
              "  files=[],\n"
              "}");

    const auto token = Token::create(
        [](Token::Builder& b) { b.accessToken("secret-a").refreshToken("secret-r").expiresAt(5); });
    const std::string text = token.toString();
    // Neither token value appears in the text, though the accessToken member itself is still
    // listed.
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
    EXPECT_NE(text.find("accessToken="), std::string::npos);
    EXPECT_NE(text.find("tokenType=bearer"), std::string::npos);

    const auto me = UserUpdateMe::create([](auto& b) { b.password("hunter2"); });
    EXPECT_EQ(me.toString().find("hunter2"), std::string::npos);

    // DatasetUuid prints its anyOf as the index of the set alternative followed by its value.
    EXPECT_EQ(makeDatasetUuid("d-1").toString(), "DatasetUuid {\n  anyOf={0: d-1},\n}");
    // userType prints under its member name scopeAdmin. It is found right after the header and the
    // four members before it, so it directly follows email.
    EXPECT_EQ(
        UserRead::create([](UserRead::Builder& b) {
            b.username("u").firstname("f").lastname("l").email("e").created(kT).modified(kT).active(
                true);
            b.userType(UserType::scopeAdmin);
        })
            .toString()
            .find("userType=scopeAdmin"),
        std::string("UserRead {\n  username=u,\n  firstname=f,\n  lastname=l,\n  email=e,\n  ")
            .size());
}

}  // namespace
}  // namespace brannoc
