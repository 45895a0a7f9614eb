#pragma once

#include "app/core/json_tree/json_tree_builder.h"
#include "app/core/json_tree/node_view_model_state.h"
#include "app/core/json_tree/text_match.h"

#include <QObject>
#include <QString>

#include <optional>
#include <string_view>
#include <vector>

namespace sorvan::app {

// Where a search match lies.
enum class SearchMatchLocation { key, value };

// One occurrence of the search text, in positions of the original key or value text.
struct SearchResult
{
    const NodeViewModelState* node = nullptr;
    SearchMatchLocation location = SearchMatchLocation::key;
    qsizetype matchOffset = 0;
    qsizetype matchLength = 0;

    bool operator==(const SearchResult&) const = default;
};

// The model of one JSON tree: every node in document order, the rows now displayed (the tree
// flattened without the contents of collapsed nodes), and the search with its focused result.
// Plain data and change notification; no input or output. `changed` follows every operation that
// changes the displayed rows or the search; `nodesChanged` follows a change of only the hover
// marks. Listeners run synchronously.
class DataExplorerStore : public QObject
{
    Q_OBJECT
public:
    explicit DataExplorerStore(QObject* parent = nullptr);

    // Decodes the document and shows its depth-0 nodes, all collapsed. Throws JsonDecodeError;
    // a failed decode leaves the store as it was.
    void buildNodes(std::string_view utf8Json);
    // Shows a tree decoded elsewhere (for example on another thread), as buildNodes does.
    void setTree(JsonTree tree);
    // Empties the tree and the search; notifies.
    void clear();

    const std::vector<NodeViewModelState>& allNodes() const { return _tree.nodes; }
    const std::vector<const NodeViewModelState*>& displayNodes() const { return _display; }

    // Opens or closes one displayed object or array; leaves and nodes already in that state are
    // left alone. Closing keeps the state of the descendants, so opening again restores the rows.
    void expandNode(const NodeViewModelState& node);
    void collapseNode(const NodeViewModelState& node);
    void expandAll();
    void collapseAll();
    bool areAllExpanded() const { return _display.size() == _tree.nodes.size(); }
    bool areAllCollapsed() const;

    // Marks the node and its whole subtree as hovered (or not).
    void highlightNode(const NodeViewModelState& node, bool isHighlighted = true);
    // Marks the node alone as the one under the pointer (or not).
    void focusNode(const NodeViewModelState& node, bool isFocused = true);

    // Finds every occurrence of the term, without regard to case, in the keys of all nodes and in
    // the value texts of leaves, in document order; the first becomes the focused one. An empty
    // term clears the results.
    void search(const QString& term);
    // The last search text, case-folded.
    const QString& searchTerm() const { return _matcher.foldedTerm(); }
    const CaseFoldedMatcher& matcher() const { return _matcher; }
    const std::vector<SearchResult>& searchResults() const { return _results; }
    bool hasSearchResults() const { return !_results.empty(); }
    int focusedSearchResultIndex() const { return _focused; }
    const SearchResult* focusedSearchResult() const;
    // Neither wraps around.
    void focusNextSearchResult();
    void focusPreviousSearchResult();
    // Opens the ancestors of every result's node; the matched nodes keep their own state.
    void expandSearchResults();
    // The offset of the focused result when it lies in this node's key or value; none otherwise.
    std::optional<qsizetype> focusedMatchOffset(const NodeViewModelState& node,
                                                SearchMatchLocation location) const;

    // Where the last result in this node's key or value ends; 0 when it has none.
    qsizetype lastMatchEnd(const NodeViewModelState& node, SearchMatchLocation location) const;

    // The row of a node in displayNodes; none when it is not displayed.
    std::optional<int> displayIndexOf(const NodeViewModelState* node) const;

signals:
    void changed();
    void nodesChanged();

private:
    NodeViewModelState& own(const NodeViewModelState& node);
    // The display rows of the open node's displayed descendants.
    int visibleDescendantCount(const NodeViewModelState& node) const;
    // Appends the node's displayed descendants, given the collapse flags.
    void appendFlattened(const NodeViewModelState& node,
                         std::vector<const NodeViewModelState*>& out) const;
    // The display list of all depth-0 nodes and their displayed descendants.
    std::vector<const NodeViewModelState*> flattenAll() const;

    JsonTree _tree;
    std::vector<const NodeViewModelState*> _display;
    CaseFoldedMatcher _matcher;
    std::vector<SearchResult> _results;
    int _focused = 0;
};

}  // namespace sorvan::app
