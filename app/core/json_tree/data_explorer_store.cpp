#include "app/core/json_tree/data_explorer_store.h"

#include "app/core/json_tree/json_tree_builder.h"

#include <algorithm>
#include <stdexcept>

namespace sorvan::app {

DataExplorerStore::DataExplorerStore(QObject* parent) : QObject(parent) {}

void DataExplorerStore::buildNodes(std::string_view utf8Json)
{
    std::vector<NodeViewModelState> nodes = buildViewModelNodes(utf8Json);
    _nodes = std::move(nodes);
    _display.clear();
    _matcher = CaseFoldedMatcher();
    _results.clear();
    _focused = 0;
    collapseAll();
}

void DataExplorerStore::clear()
{
    _nodes.clear();
    _display.clear();
    _matcher = CaseFoldedMatcher();
    _results.clear();
    _focused = 0;
    emit changed();
}

NodeViewModelState& DataExplorerStore::own(const NodeViewModelState& node)
{
    const auto index = &node - _nodes.data();
    if (index < 0 || size_t(index) >= _nodes.size()) {
        throw std::invalid_argument("the node belongs to another tree");
    }
    return _nodes[size_t(index)];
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
    for (const NodeViewModelState* n = &node + 1; n < end;
         n += n->isCollapsed() ? n->subtreeSize() : 1) {
        ++count;
    }
    return count;
}

std::vector<const NodeViewModelState*> DataExplorerStore::flattenAll() const
{
    std::vector<const NodeViewModelState*> out;
    const NodeViewModelState* end = _nodes.data() + _nodes.size();
    for (const NodeViewModelState* n = _nodes.data(); n < end;
         n += n->isCollapsed() ? n->subtreeSize() : 1) {
        out.push_back(n);
    }
    return out;
}

std::optional<int> DataExplorerStore::displayIndexOf(const NodeViewModelState* node) const
{
    const auto it = std::find(_display.begin(), _display.end(), node);
    if (it == _display.end()) {
        return std::nullopt;
    }
    return int(it - _display.begin());
}

void DataExplorerStore::expandNode(const NodeViewModelState& node)
{
    if (!node.isCollapsed() || node.isLeaf()) {
        return;
    }
    const auto p = displayIndexOf(&node);
    if (!p) {
        return;  // only displayed nodes open
    }
    std::vector<const NodeViewModelState*> rows;
    appendFlattened(node, rows);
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
    const int count = visibleDescendantCount(node);
    _display.erase(_display.begin() + *p + 1, _display.begin() + *p + 1 + count);
    own(node)._isCollapsed = true;
    emit changed();
}

void DataExplorerStore::expandAll()
{
    _display.clear();
    _display.reserve(_nodes.size());
    for (NodeViewModelState& n : _nodes) {
        n._isCollapsed = false;
        _display.push_back(&n);
    }
    emit changed();
}

void DataExplorerStore::collapseAll()
{
    std::vector<const NodeViewModelState*> roots;
    for (size_t i = 0; i < _nodes.size(); i += size_t(_nodes[i].subtreeSize())) {
        roots.push_back(&_nodes[i]);
    }
    for (NodeViewModelState& n : _nodes) {
        n._isCollapsed = true;
    }
    _display = std::move(roots);
    emit changed();
}

bool DataExplorerStore::areAllCollapsed() const
{
    return std::all_of(_display.begin(), _display.end(), [](const NodeViewModelState* n) {
        return n->childrenCount() == 0 || n->isCollapsed();
    });
}

void DataExplorerStore::highlightNode(const NodeViewModelState& node, bool isHighlighted)
{
    NodeViewModelState& first = own(node);
    NodeViewModelState* end = &first + first.subtreeSize();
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
    emit changed();
    if (_matcher.isEmpty()) {
        return;
    }
    std::vector<TextMatch> matches;
    for (const NodeViewModelState& n : _nodes) {
        matches.clear();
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
    return &_results[size_t(_focused)];
}

void DataExplorerStore::focusNextSearchResult()
{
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
    // once, which stays linear in the size of the tree for any number of results.
    bool opened = false;
    for (const SearchResult& r : _results) {
        for (const NodeViewModelState* a = r.node->parent(); a; a = a->parent()) {
            if (a->isCollapsed()) {
                own(*a)._isCollapsed = false;
                opened = true;
            }
        }
    }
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

}  // namespace sorvan::app
