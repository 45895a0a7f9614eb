/*
 * Keeps a JSON tree as one vector of nodes in document order, in which each node's subtree follows
 * it contiguously and subtreeSize counts the node and all its descendants. The displayed rows are
 * pointers into that vector. Expanding and collapsing a node splice the rows of one subtree into
 * or out of _display, while expandAll, collapseAll and expandSearchResults rebuild _display from
 * the collapse flags. search fills _results in node order, keys before values, and lastMatchEnd
 * depends on that order. Because _display and _results point into _tree.nodes, setTree and clear
 * reset both whenever the tree is replaced.
 */
#include "app/core/json_tree/data_explorer_store.h"

#include "app/core/json_tree/json_tree_builder.h"

#include <algorithm>
#include <stdexcept>

namespace sorvan::app {

DataExplorerStore::DataExplorerStore(QObject* parent) : QObject(parent) {}

void DataExplorerStore::buildNodes(std::string_view utf8Json)
{
    setTree(buildViewModelNodes(utf8Json));
}

void DataExplorerStore::setTree(JsonTree tree)
{
    _tree = std::move(tree);
    _display.clear();
    // The search is reset together with the tree, because its results point into the old nodes.
    _matcher = CaseFoldedMatcher();
    _results.clear();
    _focused = 0;
    // collapseAll rebuilds _display from the depth-0 nodes and emits changed, so setTree notifies
    // once.
    collapseAll();
}

void DataExplorerStore::clear()
{
    _tree = JsonTree();
    _display.clear();
    _matcher = CaseFoldedMatcher();
    _results.clear();
    _focused = 0;
    emit changed();
}

NodeViewModelState& DataExplorerStore::own(const NodeViewModelState& node)
{
    // The const node is found again by its offset in _tree.nodes, which gives a mutable reference;
    // a node from another vector fails the range check.
    const auto index = &node - _tree.nodes.data();
    if (index < 0 || size_t(index) >= _tree.nodes.size()) {
        throw std::invalid_argument("the node belongs to another tree");
    }
    return _tree.nodes[size_t(index)];
}

void DataExplorerStore::appendFlattened(const NodeViewModelState& node,
                                        std::vector<const NodeViewModelState*>& out) const
{
    const NodeViewModelState* end = &node + node.subtreeSize();
    for (const NodeViewModelState* n = &node + 1; n < end;
         n += n->isCollapsed() ? n->subtreeSize() : 1) {
        out.push_back(n);
    }
}

int DataExplorerStore::visibleDescendantCount(const NodeViewModelState& node) const
{
    int count = 0;
    const NodeViewModelState* end = &node + node.subtreeSize();
    // This is the same walk as appendFlattened, so the count equals the rows that expanding
    // inserted, as long as the descendants' flags have not changed.
    for (const NodeViewModelState* n = &node + 1; n < end;
         n += n->isCollapsed() ? n->subtreeSize() : 1) {
        ++count;
    }
    return count;
}

std::vector<const NodeViewModelState*> DataExplorerStore::flattenAll() const
{
    std::vector<const NodeViewModelState*> out;
    const NodeViewModelState* end = _tree.nodes.data() + _tree.nodes.size();
    // Skipping whole collapsed subtrees from the first node reaches each depth-0 node in turn,
    // since every subtree ends where the next one begins.
    for (const NodeViewModelState* n = _tree.nodes.data(); n < end;
         n += n->isCollapsed() ? n->subtreeSize() : 1) {
        out.push_back(n);
    }
    return out;
}

std::optional<int> DataExplorerStore::displayIndexOf(const NodeViewModelState* node) const
{
    // A linear search over the displayed rows.
    const auto it = std::find(_display.begin(), _display.end(), node);
    if (it == _display.end()) {
        return std::nullopt;
    }
    return int(it - _display.begin());
}

void DataExplorerStore::expandNode(const NodeViewModelState& node)
{
    // Only a collapsed node with children that is itself displayed can open; a hidden node keeps
    // its flag.
    if (!node.isCollapsed() || node.isLeaf()) {
        return;
    }
    const auto p = displayIndexOf(&node);
    if (!p) {
        return;  // only displayed nodes open
    }
    std::vector<const NodeViewModelState*> rows;
    appendFlattened(node, rows);
    // The rows go right after the node, in walk order, which restores any descendants that were
    // left open.
    _display.insert(_display.begin() + *p + 1, rows.begin(), rows.end());
    own(node)._isCollapsed = false;
    emit changed();
}

void DataExplorerStore::collapseNode(const NodeViewModelState& node)
{
    if (node.isCollapsed() || node.isLeaf()) {
        return;
    }
    const auto p = displayIndexOf(&node);
    if (!p) {
        return;
    }
    // Collapsing never changes the descendants' flags, so a later expand inserts exactly these
    // rows again.
    const int count = visibleDescendantCount(node);
    _display.erase(_display.begin() + *p + 1, _display.begin() + *p + 1 + count);
    own(node)._isCollapsed = true;
    emit changed();
}

void DataExplorerStore::expandAll()
{
    _display.clear();
    _display.reserve(_tree.nodes.size());
    for (NodeViewModelState& n : _tree.nodes) {
        n._isCollapsed = false;
        _display.push_back(&n);
    }
    emit changed();
}

void DataExplorerStore::collapseAll()
{
    std::vector<const NodeViewModelState*> roots;
    // Stepping by subtree size visits only the depth-0 nodes.
    for (size_t i = 0; i < _tree.nodes.size(); i += size_t(_tree.nodes[i].subtreeSize())) {
        roots.push_back(&_tree.nodes[i]);
    }
    for (NodeViewModelState& n : _tree.nodes) {
        n._isCollapsed = true;
    }
    _display = std::move(roots);
    emit changed();
}

bool DataExplorerStore::areAllCollapsed() const
{
    return std::all_of(_display.begin(), _display.end(), [](const NodeViewModelState* n) {
        // Leaves count as collapsed. Only displayed rows are checked, so hidden descendants may
        // still be open.
        return n->childrenCount() == 0 || n->isCollapsed();
    });
}

void DataExplorerStore::highlightNode(const NodeViewModelState& node, bool isHighlighted)
{
    NodeViewModelState& first = own(node);
    NodeViewModelState* end = &first + first.subtreeSize();
    // The subtree is contiguous, so one pass over subtreeSize nodes marks the node and all its
    // descendants.
    for (NodeViewModelState* n = &first; n < end; ++n) {
        n->_isHighlighted = isHighlighted;
    }
    emit nodesChanged();
}

void DataExplorerStore::focusNode(const NodeViewModelState& node, bool isFocused)
{
    own(node)._isFocused = isFocused;
    emit nodesChanged();
}

void DataExplorerStore::search(const QString& term)
{
    _matcher = CaseFoldedMatcher(term);
    _results.clear();
    _focused = 0;
    // changed is emitted before the scan so listeners see the cleared results, and again after it
    // for a non-empty term.
    emit changed();
    if (_matcher.isEmpty()) {
        return;
    }
    std::vector<TextMatch> matches;
    for (const NodeViewModelState& n : _tree.nodes) {
        matches.clear();
        // Keys are searched in every node; value texts only in leaves.
        _matcher.findAll(n.key(), matches, n.keyIsAscii());
        for (const TextMatch& m : matches) {
            _results.push_back({&n, SearchMatchLocation::key, m.offset, m.length});
        }
        if (n.isLeaf()) {
            matches.clear();
            _matcher.findAll(n.valueText(), matches, n.valueIsAscii());
            for (const TextMatch& m : matches) {
                _results.push_back({&n, SearchMatchLocation::value, m.offset, m.length});
            }
        }
    }
    emit changed();
}

const SearchResult* DataExplorerStore::focusedSearchResult() const
{
    if (_results.empty()) {
        return nullptr;
    }
    // _focused is reset to 0 with each new result list and moves only within it, so it indexes a
    // valid result.
    return &_results[size_t(_focused)];
}

void DataExplorerStore::focusNextSearchResult()
{
    // Stops at the last result: with 5 results _focused goes no higher than 4.
    if (!_results.empty() && _focused < int(_results.size()) - 1) {
        ++_focused;
        emit changed();
    }
}

void DataExplorerStore::focusPreviousSearchResult()
{
    if (!_results.empty() && _focused > 0) {
        --_focused;
        emit changed();
    }
}

void DataExplorerStore::expandSearchResults()
{
    // Opening the ancestors one by one, from the top down, keeps the display equal to the
    // flattening of the tree under the collapse flags; so does opening them all and flattening
    // once, which stays linear in the size of the tree for any number of results. A walk up
    // stops at an ancestor an earlier walk has passed, so deep trees stay linear too.
    bool opened = false;
    // One flag per node, indexed by each ancestor's offset in _tree.nodes.
    std::vector<bool> passed(_tree.nodes.size());
    for (const SearchResult& r : _results) {
        for (const NodeViewModelState* a = r.node->parent(); a; a = a->parent()) {
            const size_t index = size_t(a - _tree.nodes.data());
            // A passed ancestor means all of its own ancestors were passed too, so the walk stops.
            if (passed[index]) {
                break;
            }
            passed[index] = true;
            if (a->isCollapsed()) {
                own(*a)._isCollapsed = false;
                opened = true;
            }
        }
    }
    // _display is rebuilt and changed emitted only when some flag actually changed.
    if (opened) {
        _display = flattenAll();
        emit changed();
    }
}

std::optional<qsizetype> DataExplorerStore::focusedMatchOffset(const NodeViewModelState& node,
                                                               SearchMatchLocation location) const
{
    const SearchResult* r = focusedSearchResult();
    if (r && r->node == &node && r->location == location) {
        return r->matchOffset;
    }
    return std::nullopt;
}

qsizetype DataExplorerStore::lastMatchEnd(const NodeViewModelState& node,
                                          SearchMatchLocation location) const
{
    // Results run in document order (the order of the nodes in memory), keys before values.
    const auto behind = std::partition_point(
        _results.begin(), _results.end(), [&](const SearchResult& r) {
            // Because results are sorted by node address and then by location, this holds for a
            // prefix. For key it covers this node's key results; for value it also covers its
            // value results.
            return r.node < &node || (r.node == &node && int(r.location) <= int(location));
        });
    if (behind == _results.begin()) {
        return 0;
    }
    const SearchResult& last = *(behind - 1);
    // The last result before the boundary belongs here only with the same node and location. Key
    // matches at offsets 2 and 9, each of length 3, give 12.
    return last.node == &node && last.location == location ? last.matchOffset + last.matchLength
                                                           : 0;
}

}  // namespace sorvan::app
