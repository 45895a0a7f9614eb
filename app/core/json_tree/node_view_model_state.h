#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <vector>

namespace sorvan::app {

// What a node of the JSON tree holds.
enum class JsonValueKind : uint8_t {
    object,
    array,
    null,
    boolean,
    integer,
    real,
    string,
    list,  // an array directly inside an array: one leaf, shown through its value text
};

// One node of the JSON tree: an object, an array or a leaf value. The nodes of one tree lie in one
// array in document order (pre-order), so a node's subtree is the run of nodes that follows it.
// Their texts live in the tree's TextArena (see JsonTree): views into them are valid while the
// tree is. Nodes are changed only through their DataExplorerStore, which notifies.
class NodeViewModelState
{
public:
    // The member name; for an array item its decimal index; "data" for a document that is not an
    // object.
    QStringView key() const { return QStringView(_key, _keySize); }
    // 0 for the members of the top-level object; one more per level below.
    int treeDepth() const { return _treeDepth; }
    JsonValueKind kind() const { return _kind; }
    bool isClass() const { return _kind == JsonValueKind::object; }
    bool isArray() const { return _kind == JsonValueKind::array; }
    bool isLeaf() const { return !isClass() && !isArray(); }
    bool isHighlighted() const { return _isHighlighted; }
    bool isFocused() const { return _isFocused; }
    bool isCollapsed() const { return _isCollapsed; }
    // The node whose value holds this one; none at depth 0.
    const NodeViewModelState* parent() const
    {
        return _parentDistance ? this - _parentDistance : nullptr;
    }
    // The entries of an object or array (for a nested list leaf: its items); 0 for other leaves.
    int childrenCount() const { return _childrenCount; }
    // The value text of a leaf (see realValueText for reals); empty for objects and arrays.
    QStringView valueText() const { return QStringView(_value, _valueSize); }
    bool keyIsAscii() const { return _keyIsAscii; }
    bool valueIsAscii() const { return _valueIsAscii; }

    // This node and its descendants: the nodes [this, this + subtreeSize()).
    int subtreeSize() const { return _subtreeSize; }
    std::vector<const NodeViewModelState*> children() const;

private:
    friend class DataExplorerStore;
    friend class JsonTreeBuilder;

    const char16_t* _key = u"";
    const char16_t* _value = u"";
    qsizetype _keySize = 0;
    qsizetype _valueSize = 0;
    int32_t _treeDepth = 0;
    int32_t _parentDistance = 0;  // 0: no parent
    int32_t _subtreeSize = 1;
    int32_t _childrenCount = 0;
    JsonValueKind _kind = JsonValueKind::null;
    bool _isHighlighted = false;
    bool _isFocused = false;
    bool _isCollapsed = false;
    bool _keyIsAscii = true;
    bool _valueIsAscii = true;
};

// The line the copy action prints for a node: the key, ": " and "class" for an object, "array"
// for an array, or the value text.
QString nodePrintLine(const NodeViewModelState& node);

}  // namespace sorvan::app
