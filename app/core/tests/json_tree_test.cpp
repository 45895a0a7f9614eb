// The JSON tree model: rows after building, opening and closing; value texts; the search with
// its offsets (also where case folding changes a text's length); links.
#include "app/core/json_tree/data_explorer_store.h"
#include "app/core/json_tree/json_link.h"
#include "app/core/json_tree/json_tree_builder.h"
#include "app/core/json_tree/json_value_text.h"
#include "app/core/json_tree/text_match.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <string>
#include <string_view>

using namespace sorvan::app;

namespace {

// The displayed rows as "key@depth" words.
std::string rows(const DataExplorerStore& store)
{
    // Joins the visible rows with single spaces and no leading one, so an empty tree gives "" (as
    // the "{}" case expects); each word is the node's key, "@" and its depth.
    std::string out;
    // displayNodes holds only the rows now shown, in document order, so nodes under a closed
    // container do not appear here.
    for (const NodeViewModelState* n : store.displayNodes()) {
        out += (out.empty() ? "" : " ") + n->key().toString().toStdString() + "@" +
               std::to_string(n->treeDepth());
    }
    return out;
}

// The results as "key|value:offset+length@nodekey" words.
std::string results(const DataExplorerStore& store)
{
    // Same joining as rows(); offset and length count UTF-16 units of the key or value text, so an
    // emoji found in a text spans 2.
    std::string out;
    for (const SearchResult& r : store.searchResults()) {
        out += (out.empty() ? "" : " ") +
               std::string(r.location == SearchMatchLocation::key ? "key:" : "value:") +
               std::to_string(r.matchOffset) + "+" + std::to_string(r.matchLength) + "@" +
               r.node->key().toString().toStdString();
    }
    return out;
}

// Linear scan in document order that returns the first node with this key, so repeated keys such
// as "hit" or "0" give the earliest one; the reference points into the store and lasts only as
// long as the store keeps its nodes.
const NodeViewModelState& nodeAt(const DataExplorerStore& store, const std::string& key)
{
    for (const NodeViewModelState& n : store.allNodes()) {
        if (n.key().toString().toStdString() == key) {
            return n;
        }
    }
    // A missing key throws instead of returning a reference to nothing; the test then fails as an
    // uncaught exception.
    throw std::runtime_error("no node " + key);
}

// The store is a QObject (its changed signal is connected below), so it is handed out behind a
// pointer rather than copied.
std::unique_ptr<DataExplorerStore> built(std::string_view json)
{
    auto store = std::make_unique<DataExplorerStore>();
    store->buildNodes(json);
    return store;
}

// Three levels: "c" holds a number, an object keyed "1" and an array keyed "2"; that array sits
// inside an array, so it becomes one leaf with no rows of its own. Fully open this gives 8 rows.
const char* kNested = R"({"a": {"b": 1, "c": [1, {"d": null}, [2, 3]]}, "e": "x"})";

}  // namespace

TEST(JsonTreeBuild, RowsInDocumentOrder)
{
    struct Case
    {
        const char* json;
        const char* afterBuild;
        const char* afterExpandAll;
    };
    // Keys keep their written order (z, a, m), never sorted; a bare array or scalar gets the
    // single root "data"; empty containers add no rows; a repeated "a" stays first but carries the
    // later object, so only y shows under it.
    for (const Case& c : {
             Case{kNested, "a@0 e@0", "a@0 b@1 c@1 0@2 1@2 d@3 2@2 e@0"},
             Case{R"({"z": 1, "a": 2, "m": 3})", "z@0 a@0 m@0", "z@0 a@0 m@0"},
             Case{R"([1, [2, 3], {"k": true}])", "data@0", "data@0 0@1 1@1 2@1 k@2"},
             Case{"42", "data@0", "data@0"},
             Case{R"("text")", "data@0", "data@0"},
             Case{R"({"empty": {}, "none": [], "x": 1})", "empty@0 none@0 x@0",
                  "empty@0 none@0 x@0"},
             Case{R"({"a": 1, "b": {"x": 1}, "a": {"y": 2}})", "a@0 b@0", "a@0 y@1 b@0 x@1"},
             Case{"{}", "", ""},
         }) {
        SCOPED_TRACE(c.json);
        auto storeOwner = built(c.json);
        DataExplorerStore& store = *storeOwner;
        EXPECT_EQ(rows(store), c.afterBuild);
        // A fresh build starts with every container closed, which is why afterBuild holds only
        // depth-0 rows.
        EXPECT_TRUE(store.areAllCollapsed());
        store.expandAll();
        EXPECT_EQ(rows(store), c.afterExpandAll);
        EXPECT_TRUE(store.areAllExpanded());
        store.collapseAll();
        // Closing everything must give back exactly the rows after the build, whatever was opened
        // in between.
        EXPECT_EQ(rows(store), c.afterBuild);
    }
}

TEST(JsonTreeBuild, NodeFields)
{
    auto storeOwner = built(kNested);
    DataExplorerStore& store = *storeOwner;
    const auto& a = nodeAt(store, "a");
    const auto& c = nodeAt(store, "c");
    const auto& d = nodeAt(store, "d");
    const auto& list = nodeAt(store, "2");
    EXPECT_TRUE(a.isClass());
    EXPECT_EQ(a.childrenCount(), 2);
    // Top-level keys of an object have no parent; no "data" root is made for an object document.
    EXPECT_EQ(a.parent(), nullptr);
    EXPECT_TRUE(c.isArray());
    EXPECT_EQ(c.childrenCount(), 3);
    EXPECT_EQ(c.parent(), &a);
    // d hangs under the array item keyed "1", which in turn hangs under c.
    EXPECT_EQ(d.parent()->key(), QStringLiteral("1"));
    EXPECT_EQ(d.parent()->parent(), &c);
    EXPECT_EQ(d.kind(), JsonValueKind::null);
    // An array inside an array is one leaf, read through its value text.
    EXPECT_EQ(list.kind(), JsonValueKind::list);
    EXPECT_TRUE(list.isLeaf());
    EXPECT_EQ(list.valueText(), QStringLiteral("[2, 3]"));
    // The leaf list still counts its two elements, although no child rows exist for it.
    EXPECT_EQ(list.childrenCount(), 2);
    ASSERT_EQ(c.children().size(), 3u);
    EXPECT_EQ(c.children()[2], &list);
    // Containers print their kind, leaves print their value text after the key.
    EXPECT_EQ(nodePrintLine(c), QStringLiteral("c: array"));
    EXPECT_EQ(nodePrintLine(a), QStringLiteral("a: class"));
    EXPECT_EQ(nodePrintLine(nodeAt(store, "e")), QStringLiteral("e: x"));
    // The copy line holds the whole value, however long.
    const std::string longValue(1 << 20, 'v');
    auto longOwner = built(("{\"long\": \"" + longValue + "w\"}").c_str());
    EXPECT_EQ(nodePrintLine(longOwner->allNodes()[0]),
              QStringLiteral("long: ") + QString::fromStdString(longValue) + QLatin1Char('w'));
    // A repeated name keeps its first place and its last value.
    auto repeatedOwner = built(R"({"k": 1, "j": 2, "k": "last"})");
    DataExplorerStore& repeated = *repeatedOwner;
    EXPECT_EQ(rows(repeated), "k@0 j@0");
    // Index 0 of allNodes is the first "k", now holding the later value.
    EXPECT_EQ(repeated.allNodes()[0].valueText(), QStringLiteral("last"));
}

TEST(JsonTreeBuild, ValueTexts)
{
    struct Case
    {
        const char* json;
        const char* text;
        JsonValueKind kind;
    };
    using K = JsonValueKind;
    for (const Case& c : {
             // Reals always show a fraction or an exponent: 1e2 gives "100.0", 1e20 stays plain
             // with ".0" while 1e21 switches to "1e+21"; -0 is an integer "0" but -0.0 a real; one
             // past the int64 maximum becomes a real; strings show decoded and unquoted, with
             // markup left as text.
             Case{"null", "null", K::null},
             Case{"true", "true", K::boolean},
             Case{"false", "false", K::boolean},
             Case{"0", "0", K::integer},
             Case{"-0", "0", K::integer},
             Case{"-12", "-12", K::integer},
             Case{"9223372036854775807", "9223372036854775807", K::integer},
             Case{"-9223372036854775808", "-9223372036854775808", K::integer},
             Case{"9223372036854775808", "9223372036854776000.0", K::real},
             Case{"1.0", "1.0", K::real},
             Case{"1e2", "100.0", K::real},
             Case{"0.25", "0.25", K::real},
             Case{"-0.0", "-0.0", K::real},
             Case{"123.456", "123.456", K::real},
             Case{"0.1", "0.1", K::real},
             Case{"1e20", "100000000000000000000.0", K::real},
             Case{"1e21", "1e+21", K::real},
             Case{"1.5e300", "1.5e+300", K::real},
             Case{"0.000001", "0.000001", K::real},
             Case{"1e-7", "1e-7", K::real},
             Case{"-2.5e-7", "-2.5e-7", K::real},
             Case{"\"\"", "", K::string},
             Case{R"("a \"quoted\" line\nnext")", "a \"quoted\" line\nnext", K::string},
             Case{R"("<b>not bold</b>")", "<b>not bold</b>", K::string},
             Case{R"([[1, "a", null, {"k": [true, 1.5], "n": {}}, []]])",
                  "[1, a, null, {k: [true, 1.5], n: {}}, []]", K::list},
         }) {
        SCOPED_TRACE(c.json);
        auto storeOwner = built(c.json);
        DataExplorerStore& store = *storeOwner;
        store.expandAll();
        // A bare value is the leaf "data"; a nested list is item 0 of "data".
        const NodeViewModelState& leaf = store.allNodes().back();
        EXPECT_EQ(leaf.valueText().toString().toStdString(), c.text);
        EXPECT_EQ(leaf.kind(), c.kind);
    }
    // Shortest digits that read back to the same double: one third gives sixteen 3s.
    EXPECT_EQ(realValueText(1.0 / 3.0).toStdString(), "0.3333333333333333");
    // About 1.23e20, still below 1e21, so it prints in full with ".0".
    EXPECT_EQ(realValueText(123456789012345680000.0).toStdString(), "123456789012345680000.0");
}

TEST(JsonTreeBuild, BadInputThrowsAndKeepsTheTree)
{
    using namespace std::string_view_literals;
    // One store for all cases: every failed build below must leave this tree untouched, checked
    // after each case.
    auto storeOwner = built(R"({"kept": 1})");
    DataExplorerStore& store = *storeOwner;
    struct Case
    {
        std::string_view json;
        const char* message;  // a part of the message
    };
    // The sv literals keep their embedded NUL bytes in the length; plain C strings would end at
    // the first NUL. In "{\"a\": 1}\0garbage" the NUL is the ninth character, hence column 9.
    for (const Case& c : {
             Case{""sv, "line 1, column"},
             Case{"{"sv, "line 1, column"},
             Case{R"({"a": 1,})"sv, "line 1, column"},
             Case{"nul"sv, "line 1, column"},
             Case{"{\"a\": \"\xff\xfe\"}"sv, "line 1, column"},
             Case{"[1] 2"sv, "line 1, column"},
             // Nothing but whitespace may follow the value; the decoder alone stops at a NUL.
             Case{"{\"a\": 1}\0garbage"sv, "line 1, column 9: syntax error while parsing value"},
             Case{"{\"a\": 1}\0"sv, "unexpected NUL byte"},
             Case{"{\"a\": 1}\n \0"sv, "line 2, column 2"},
             Case{"\"text\"\0{}"sv, "unexpected NUL byte"},
             Case{"{\"a\": \"x\0y\"}"sv, "line 1, column"},
             // A mended number or surrogate does not hide a later error, nor shift its place.
             Case{R"({"a": 1e400, "b": })"sv, "line 1, column 19"},
             Case{"{\"a\": \"\\ud800\",\n \"b\" 1}"sv, "line 2, column 6"},
         }) {
        SCOPED_TRACE(std::string(c.json));
        try {
            store.buildNodes(c.json);
            ADD_FAILURE() << "decoded";
        } catch (const JsonDecodeError& e) {
            // The message must name the place and must not carry the decoder library's own
            // exception prefix.
            const std::string message = e.what();
            EXPECT_NE(message.find(c.message), std::string::npos) << message;
            EXPECT_EQ(message.find("json.exception"), std::string::npos) << message;
        }
        EXPECT_EQ(rows(store), "kept@0");
    }
    // A byte-order mark is not an error, nor is whitespace after the value.
    store.buildNodes("\xEF\xBB\xBF{\"bom\": 1}");
    EXPECT_EQ(rows(store), "bom@0");
    // Trailing spaces, tabs, CR and LF are all accepted.
    store.buildNodes("{\"ws\": 1} \t\r\n ");
    EXPECT_EQ(rows(store), "ws@0");
}

// What Python's json module and other writers put in files that a double or UTF-16 cannot hold
// one to one: the number shows as written, a lone surrogate as U+FFFD; the rest as usual.
TEST(JsonTreeBuild, NumbersBeyondADoubleAndLoneSurrogates)
{
    // A 1 followed by 309 sevens, about 1.8e309, is above the largest double, so its text is kept
    // as written.
    const std::string digits310 = "1" + std::string(309, '7');
    const std::string json = R"({"big": 1e400, "neg": -2.5E+999, "whole": )" + digits310 +
                             R"(, "tiny": 1e-400, "fine": 1e308, "hi": "a\ud800b", "lo": "\uDC00",)"
                             R"( "two": "\ud800\ud800", "pair": "\ud83d\ude00", "k\udfff": 1,)"
                             R"( "list": [[1e400, "\ud800", 1.5]], "last": 7})";
    auto storeOwner = built(json.c_str());
    DataExplorerStore& store = *storeOwner;
    store.expandAll();
    struct Case
    {
        QString key;
        QString text;
        JsonValueKind kind;
    };
    using K = JsonValueKind;
    const QString replacement(QChar(0xFFFD));
    // Only overflow keeps the written text: 1e-400 underflows to "0.0" and 1e308 fits and prints
    // as "1e+308". A valid surrogate pair decodes to one emoji; each lone surrogate, also in a key
    // or inside a list text, becomes one U+FFFD.
    for (const Case& c : {
             Case{QStringLiteral("big"), QStringLiteral("1e400"), K::real},
             Case{QStringLiteral("neg"), QStringLiteral("-2.5E+999"), K::real},
             Case{QStringLiteral("whole"), QString::fromStdString(digits310), K::real},
             Case{QStringLiteral("tiny"), QStringLiteral("0.0"), K::real},
             Case{QStringLiteral("fine"), QStringLiteral("1e+308"), K::real},
             Case{QStringLiteral("hi"), QStringLiteral("a") + replacement + QStringLiteral("b"),
                  K::string},
             Case{QStringLiteral("lo"), replacement, K::string},
             Case{QStringLiteral("two"), replacement + replacement, K::string},
             Case{QStringLiteral("pair"), QString::fromUtf8("\xF0\x9F\x98\x80"), K::string},
             Case{QStringLiteral("k") + replacement, QStringLiteral("1"), K::integer},
             Case{QStringLiteral("0"), QStringLiteral("[1e400, ") + replacement + QStringLiteral(", 1.5]"),
                  K::list},
             Case{QStringLiteral("last"), QStringLiteral("7"), K::integer},
         }) {
        SCOPED_TRACE(c.key.toStdString());
        const NodeViewModelState& node = nodeAt(store, c.key.toStdString());
        EXPECT_EQ(node.valueText(), c.text);
        EXPECT_EQ(node.kind(), c.kind);
    }
    // 11 keys, plus "list" gives its single item "0" and the inner array stays one leaf: 13 nodes.
    EXPECT_EQ(store.allNodes().size(), 13u);
    // Such a number is found as it is written.
    store.search(QStringLiteral("E+999"));
    // In "-2.5E+999" the E is at index 4 and "E+999" is 5 units long.
    EXPECT_EQ(results(store), "value:4+5@neg");
}

// Nesting far deeper than any stack: decoding, building, opening, searching and closing do not
// recurse, and the search shows its paths without walking each one to the top.
TEST(JsonTreeBuild, DeepNesting)
{
    constexpr int kDepth = 200000;
    // 200000 opening brackets, a 1, and as many closing ones.
    const std::string arrays = std::string(kDepth, '[') + "1" + std::string(kDepth, ']');
    auto listOwner = built(arrays.c_str());
    DataExplorerStore& lists = *listOwner;
    lists.expandAll();
    // An array inside an array is one leaf: the document is "data" and its one item.
    EXPECT_EQ(rows(lists), "data@0 0@1");
    const NodeViewModelState& item = lists.allNodes()[1];
    // The item text holds kDepth-1 brackets on each side around "1": 2*199999+1 = 399999 units.
    EXPECT_EQ(item.valueText().size(), 2 * (kDepth - 1) + 1);
    EXPECT_TRUE(item.valueText().startsWith(QStringLiteral("[[[")));

    std::string objects;
    // Each level adds a "k" leaf and an "a" container, the last "a" holding 0, so 2*kDepth nodes
    // in all.
    for (int i = 0; i < kDepth; ++i) {
        objects += R"({"k": 1, "a": )";
    }
    objects += "0";
    for (int i = 0; i < kDepth; ++i) {
        objects += "}";
    }
    auto objectOwner = built(objects.c_str());
    DataExplorerStore& store = *objectOwner;
    ASSERT_EQ(store.allNodes().size(), size_t(2 * kDepth));
    // allNodes is in document order, so the last node is the innermost "a".
    const NodeViewModelState& deepest = store.allNodes().back();
    EXPECT_EQ(deepest.treeDepth(), kDepth - 1);
    EXPECT_EQ(deepest.valueText(), QStringLiteral("0"));
    store.search(QStringLiteral("a"));
    // Only the "a" keys match; "k" keys and the values 1 and 0 do not, giving one result per
    // level.
    EXPECT_EQ(store.searchResults().size(), size_t(kDepth));
    store.collapseAll();
    store.expandSearchResults();
    // Opening the paths to 200000 results shows every node.
    EXPECT_EQ(store.displayNodes().size(), store.allNodes().size());
    store.highlightNode(store.allNodes()[1]);
    // Highlighting the outermost "a" marks its whole subtree down to the innermost node.
    EXPECT_TRUE(deepest.isHighlighted());
    store.collapseNode(store.allNodes()[1]);
    // Closing the outermost "a" leaves just its "k" and itself at depth 0.
    EXPECT_EQ(store.displayNodes().size(), 2u);
}

// Repeated names inside nested objects: first place, last value, and the tree's links still
// right after the move.
TEST(JsonTreeBuild, RepeatedNamesInNestedObjects)
{
    std::string wide = "{";
    for (int i = 0; i < 20; ++i) {
        wide += "\"m" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
    }
    // A 21st entry repeats "m3": still 20 nodes, "m3" stays at index 3 with the later value.
    wide += R"("m3": "again"})";
    auto wideOwner = built(wide.c_str());
    EXPECT_EQ(wideOwner->allNodes().size(), 20u);
    EXPECT_EQ(nodeAt(*wideOwner, "m3").valueText(), QStringLiteral("again"));
    EXPECT_EQ(wideOwner->allNodes()[3].key(), QStringLiteral("m3"));

    // The first "k" holds [1] and the later one an object; the later one must take the first
    // place, before "j", with no node of [1] left behind.
    auto storeOwner = built(R"({"o": {"k": [1], "j": {"x": 2}, "k": {"z": [3, 4]}}, "t": 5})");
    DataExplorerStore& store = *storeOwner;
    store.expandAll();
    EXPECT_EQ(rows(store), "o@0 k@1 z@2 0@3 1@3 j@1 x@2 t@0");
    const auto& o = nodeAt(store, "o");
    const auto& k = nodeAt(store, "k");
    EXPECT_EQ(o.childrenCount(), 2);
    // subtreeSize counts the node itself: o, k, z, 0, 1, j, x make 7, while childrenCount is 2.
    EXPECT_EQ(o.subtreeSize(), 7);
    EXPECT_TRUE(k.isClass());
    EXPECT_EQ(k.parent(), &o);
    EXPECT_EQ(nodeAt(store, "z").parent(), &k);
    EXPECT_EQ(nodeAt(store, "j").parent(), &o);
    EXPECT_EQ(nodeAt(store, "x").parent(), &nodeAt(store, "j"));
    EXPECT_EQ(nodeAt(store, "t").parent(), nullptr);
    store.collapseNode(o);
    EXPECT_EQ(rows(store), "o@0 t@0");
}

TEST(JsonTreeModel, OpenAndClose)
{
    auto storeOwner = built(kNested);
    DataExplorerStore& store = *storeOwner;
    const auto& a = nodeAt(store, "a");
    const auto& c = nodeAt(store, "c");
    int notified = 0;
    // Counts each changed signal so the checks below can tell a real change from none.
    QObject::connect(&store, &DataExplorerStore::changed, [&] { ++notified; });

    store.expandNode(a);
    EXPECT_EQ(rows(store), "a@0 b@1 c@1 e@0");
    EXPECT_FALSE(store.areAllCollapsed());
    EXPECT_FALSE(store.areAllExpanded());
    store.expandNode(c);
    // Opening c shows its three items but not d, because item "1" is still closed.
    EXPECT_EQ(rows(store), "a@0 b@1 c@1 0@2 1@2 2@2 e@0");
    EXPECT_EQ(notified, 2);
    // Leaves and open nodes: nothing happens, nothing notifies.
    store.expandNode(nodeAt(store, "b"));
    store.expandNode(c);
    store.collapseNode(nodeAt(store, "b"));
    EXPECT_EQ(notified, 2);
    // Closing keeps the open state below, so opening shows the same rows again.
    store.collapseNode(a);
    EXPECT_EQ(rows(store), "a@0 e@0");
    EXPECT_TRUE(a.isCollapsed());
    EXPECT_FALSE(c.isCollapsed());
    store.expandNode(a);
    EXPECT_EQ(rows(store), "a@0 b@1 c@1 0@2 1@2 2@2 e@0");
    store.collapseNode(c);
    store.collapseNode(a);
    // All closed counts as such although item "1" under c was never opened.
    EXPECT_TRUE(store.areAllCollapsed());
    // An empty object counts as closed either way; opening it adds nothing.
    auto emptyOwner = built(R"({"e": {}, "f": {"g": 1}})");
    DataExplorerStore& empty = *emptyOwner;
    empty.expandNode(nodeAt(empty, "e"));
    EXPECT_EQ(rows(empty), "e@0 f@0");
    EXPECT_TRUE(empty.areAllCollapsed());
}

TEST(JsonTreeModel, HoverMarksTheSubtree)
{
    auto storeOwner = built(kNested);
    DataExplorerStore& store = *storeOwner;
    store.expandAll();
    const auto& c = nodeAt(store, "c");
    store.highlightNode(c);
    store.focusNode(c);
    std::string marked;
    for (const NodeViewModelState& n : store.allNodes()) {
        marked += n.isHighlighted() ? "H" : ".";
        marked += n.isFocused() ? "F" : ".";
    }
    // a b c 0 1 d 2 e
    EXPECT_EQ(marked, "....HFH.H.H.H...");
    // With false, both marks go from every node they were set on.
    store.highlightNode(c, false);
    store.focusNode(c, false);
    for (const NodeViewModelState& n : store.allNodes()) {
        EXPECT_FALSE(n.isHighlighted() || n.isFocused());
    }
}

TEST(JsonTreeSearch, Matcher)
{
    struct Case
    {
        const char16_t* text;
        const char16_t* term;
        std::vector<TextMatch> matches;
    };
    for (const Case& c : {
             // Matches never overlap ("aaa" gives one, "aaaa" two), the term's dots, brackets and
             // stars are plain characters, and every offset and length is in the original text's
             // UTF-16 units.
             Case{u"xAbab", u"ab", {{1, 2}, {3, 2}}},
             Case{u"xAbab", u"AB", {{1, 2}, {3, 2}}},
             Case{u"aaa", u"aa", {{0, 2}}},
             Case{u"aaaa", u"aa", {{0, 2}, {2, 2}}},
             Case{u"f(x).*y", u"(x).*", {{1, 5}}},
             Case{u"f(x).*y", u".", {{4, 1}}},
             Case{u"abc", u"abcd", {}},
             Case{u"", u"a", {}},
             // Lower case of İ is two letters: "ab" stays at its own position.
             Case{u"İstanbul ab", u"ab", {{9, 2}}},
             Case{u"İİ ab İ", u"AB", {{3, 2}}},
             // ß folds to ss: either spelling finds the other, over whole letters only.
             Case{u"Straße", u"SS", {{4, 1}}},
             Case{u"Boss", u"ß", {{2, 2}}},
             Case{u"Straße", u"s", {{0, 1}}},
             Case{u"ﬁle ﬁ", u"fi", {{0, 1}, {4, 1}}},
             Case{u"ΣΊΣΥΦΟΣ", u"σίσυφος", {{0, 7}}},
             Case{u"KELVIN \u212A", u"k", {{0, 1}, {7, 1}}},
             Case{u"a\U0001F600b\U0001F600", u"\U0001F600", {{1, 2}, {4, 2}}},
             Case{u"\U00010400x", u"\U00010428X", {{0, 3}}},
         }) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString() + " / " + QString::fromUtf16(c.term).toStdString());
        const CaseFoldedMatcher matcher(QString::fromUtf16(c.term));
        EXPECT_EQ(matcher.findAll(text), c.matches);
        // The fast path for ASCII texts gives the same answer.
        bool ascii = true;
        for (QChar ch : text) {
            ascii = ascii && ch.unicode() < 0x80;
        }
        if (ascii) {
            std::vector<TextMatch> fast;
            // The third argument selects the ASCII path; the result is appended to the vector
            // passed in.
            matcher.findAll(text, fast, true);
            EXPECT_EQ(fast, c.matches);
        }
    }
    // An empty term finds nothing, not a match at every place.
    EXPECT_TRUE(CaseFoldedMatcher(QString()).findAll(QStringLiteral("abc")).empty());

    // Long texts are folded a piece at a time: matches on both sides of a piece's end, one
    // across it, and a folding that changes the length right at it.
    QString text(200000, QChar(0xE9));  // é
    // At 65533 the word spans 65536, and at 199994 it ends on the text's last unit, 200000.
    const std::vector<qsizetype> at = {100, 65533, 65536 * 2 - 3, 199994};
    for (qsizetype offset : at) {
        text.replace(offset, 6, QStringLiteral("Straße"));
    }
    std::vector<TextMatch> expected;
    for (qsizetype offset : at) {
        expected.push_back({offset, 6});
    }
    EXPECT_EQ(CaseFoldedMatcher(QStringLiteral("STRASSE")).findAll(text), expected);
    // And an ASCII text, with its first letter in either case.
    QString ascii(300000, QLatin1Char('x'));
    // Matches at the start region, the middle, and the very end (299994+6 = 300000).
    ascii.replace(7, 6, QStringLiteral("Needle")).replace(150000, 6, QStringLiteral("nEEDLE"));
    ascii.replace(299994, 6, QStringLiteral("needle"));
    std::vector<TextMatch> fast;
    CaseFoldedMatcher(QStringLiteral("needle")).findAll(ascii, fast, true);
    EXPECT_EQ(fast, (std::vector<TextMatch>{{7, 6}, {150000, 6}, {299994, 6}}));
    fast.clear();
    // Plenty of x, but no 1 anywhere: the fast path must report nothing.
    CaseFoldedMatcher(QStringLiteral("x1")).findAll(ascii, fast, true);
    EXPECT_TRUE(fast.empty());
}

TEST(JsonTreeSearch, ResultsInDocumentOrder)
{
    struct Case
    {
        const char* json;
        const char* term;
        const char* results;
    };
    // The "1" case finds the value 10 and the index key "1" of the second item, but not 20; the
    // "n" case matches "null" only; "e+2" matches inside the value text "1e+21".
    for (const Case& c : {
             // Keys first, then the value; containers by key only.
             Case{R"({"xAbab": "ab AB", "ab": {"ab": 1}})", "ab",
                  "key:1+2@xAbab key:3+2@xAbab value:0+2@xAbab value:3+2@xAbab key:0+2@ab "
                  "key:0+2@ab"},
             // A digit also finds array indices.
             Case{R"({"list": [10, 20], "n": 1})", "1", "value:0+1@0 key:0+1@1 value:0+1@n"},
             Case{R"j({"f(x)": "a.b*c"})j", ".", "value:1+1@f(x)"},
             Case{R"({"k": "aaa"})", "aa", "value:0+2@k"},
             Case{R"({"k": [[1, "Ab"]]})", "ab", "value:4+2@0"},
             Case{R"({"city": "İstanbul ab"})", "AB", "value:9+2@city"},
             Case{R"({"k": null, "t": true, "r": 2.50})", "n", "value:0+1@k"},
             Case{R"({"r": 2.50, "e": 1e21})", "e+2", "value:1+3@e"},
             Case{R"({"k": "v"})", "", ""},
         }) {
        SCOPED_TRACE(std::string(c.json) + " / " + c.term);
        auto storeOwner = built(c.json);
        DataExplorerStore& store = *storeOwner;
        store.search(QString::fromUtf8(c.term));
        EXPECT_EQ(results(store), c.results);
        // Each search starts with its first result focused, also when there are none.
        EXPECT_EQ(store.focusedSearchResultIndex(), 0);
    }
}

TEST(JsonTreeSearch, FocusAndShowing)
{
    auto storeOwner = built(
        R"({"top": {"mid": {"hit": 1, "other": 2}, "hit": [{"deep": "hit"}]}, "hit": 0, "x": {}})");
    DataExplorerStore& store = *storeOwner;
    int notified = 0;
    QObject::connect(&store, &DataExplorerStore::changed, [&] { ++notified; });
    store.search(QStringLiteral("HIT"));
    // One search sends two changed signals.
    EXPECT_EQ(notified, 2);
    // The term is kept in lower case: "HIT" becomes "hit".
    EXPECT_EQ(store.searchTerm(), QStringLiteral("hit"));
    ASSERT_EQ(store.searchResults().size(), 4u);
    // Four results: the key under mid, the key top.hit, the value of deep, the top-level key.
    EXPECT_EQ(results(store), "key:0+3@hit key:0+3@hit value:0+3@deep key:0+3@hit");
    // What the panel does after a search: close everything, then show the paths to the results.
    store.collapseAll();
    store.expandSearchResults();
    // "top.hit" holds a result itself but stays closed... unless one lies inside it, as here.
    EXPECT_EQ(rows(store), "top@0 mid@1 hit@2 other@2 hit@1 0@2 deep@3 hit@0 x@0");
    EXPECT_FALSE(nodeAt(store, "mid").isCollapsed());
    EXPECT_TRUE(nodeAt(store, "deep").isCollapsed());

    const auto& firstHit = *store.searchResults()[0].node;
    // The offset is given only for the focused result and only where its match lies.
    EXPECT_EQ(store.focusedMatchOffset(firstHit, SearchMatchLocation::key), 0);
    EXPECT_EQ(store.focusedMatchOffset(firstHit, SearchMatchLocation::value), std::nullopt);
    notified = 0;
    store.focusPreviousSearchResult();  // at the first: nothing
    EXPECT_EQ(notified, 0);
    for (int i = 0; i < 5; ++i) {
        store.focusNextSearchResult();
    }
    EXPECT_EQ(store.focusedSearchResultIndex(), 3);  // stops at the last
    // Only the three real moves notify; the extra steps at the last result do not.
    EXPECT_EQ(notified, 3);
    EXPECT_EQ(store.focusedMatchOffset(firstHit, SearchMatchLocation::key), std::nullopt);
    // In the rows above, the top-level "hit" is row 7 counting from 0.
    EXPECT_EQ(store.displayIndexOf(store.focusedSearchResult()->node), 7);
    store.focusPreviousSearchResult();
    EXPECT_EQ(store.focusedSearchResultIndex(), 2);

    // A matching container without results inside stays closed.
    auto closedOwner = built(R"({"a": {"match": {"z": 1}}})");
    DataExplorerStore& closed = *closedOwner;
    closed.search(QStringLiteral("match"));
    closed.collapseAll();
    closed.expandSearchResults();
    // "a" opens to show the matching key, but "match" itself stays closed.
    EXPECT_EQ(rows(closed), "a@0 match@1");

    // An empty term clears the results and searches nothing.
    store.search(QString());
    EXPECT_FALSE(store.hasSearchResults());
    EXPECT_EQ(store.focusedSearchResult(), nullptr);
    store.focusNextSearchResult();
    EXPECT_EQ(store.focusedSearchResultIndex(), 0);
    store.collapseAll();
    store.expandSearchResults();
    // With no results, showing them opens nothing.
    EXPECT_EQ(rows(store), "top@0 hit@0 x@0");
}

TEST(JsonTreeLinks, OnlyWebAddressesAndExistingFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString document = dir.filePath(QStringLiteral("notes.txt"));
    const QString program = dir.filePath(QStringLiteral("run.sh"));
    for (const QString& path : {document, program}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    // run.sh becomes executable for its owner, which rules it out as a link below.
    QFile(program).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    struct Case
    {
        QString text;
        std::optional<QUrl> target;
    };
    for (const Case& c : {
             // Only http or https with a host and a path are web links, scheme case aside; a bare
             // host, no host, a space in the host and other schemes are refused. A path counts
             // only when absolute, existing, a file and not executable.
             Case{QStringLiteral("https://example.org/instruments/manual.pdf"),
                  QUrl(QStringLiteral("https://example.org/instruments/manual.pdf"))},
             Case{QStringLiteral("http://example.org/"),
                  QUrl(QStringLiteral("http://example.org/"))},
             Case{QStringLiteral("HTTPS://example.org/a?b=c#d"),
                  QUrl(QStringLiteral("HTTPS://example.org/a?b=c#d"))},
             Case{QStringLiteral("https://example.org"), std::nullopt},
             Case{QStringLiteral("https:///nohost"), std::nullopt},
             Case{QStringLiteral("javascript:alert(1)"), std::nullopt},
             Case{QStringLiteral("javascript://x/%0Aalert(1)"), std::nullopt},
             Case{QStringLiteral("file://") + document, std::nullopt},
             Case{QStringLiteral("ftp://example.org/file"), std::nullopt},
             Case{QStringLiteral("mailto:a@example.org"), std::nullopt},
             Case{QStringLiteral("https://exa mple.org/x"), std::nullopt},
             Case{document, QUrl::fromLocalFile(document)},
             Case{dir.filePath(QStringLiteral("missing.txt")), std::nullopt},
             Case{dir.path(), std::nullopt},
             Case{program, std::nullopt},
             Case{QStringLiteral("notes.txt"), std::nullopt},
             Case{QStringLiteral("//host/share/file"), std::nullopt},
             Case{QStringLiteral("plain words"), std::nullopt},
         }) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(linkTargetOf(c.text), c.target);
    }
    // Only texts are links.
    auto storeOwner = built(R"({"n": 1, "s": "https://example.org/x"})");
    DataExplorerStore& store = *storeOwner;
    // The number node is never a link, while the string holding a web address is.
    EXPECT_FALSE(linkTargetOf(store.allNodes()[0]));
    EXPECT_TRUE(linkTargetOf(store.allNodes()[1]));
}
