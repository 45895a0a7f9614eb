/*
 * Lists a node's direct children and builds the line a node is copied as, relying on the node
 * array's pre-order layout.
 */
#include "app/core/json_tree/node_view_model_state.h"

namespace sorvan::app {

std::vector<const NodeViewModelState*> NodeViewModelState::children() const
{
    std::vector<const NodeViewModelState*> result;
    if (isLeaf()) {
        return result;
    }
    result.reserve(size_t(_childrenCount));
    const NodeViewModelState* end = this + _subtreeSize;
    // Each child's subtree size skips over its descendants to the next sibling, so the walk stops
    // at the end of this node's subtree.
    for (const NodeViewModelState* child = this + 1; child < end; child += child->_subtreeSize) {
        result.push_back(child);
    }
    return result;
}

QString nodePrintLine(const NodeViewModelState& node)
{
    const QStringView what = node.isClass()   ? QStringView(u"class")
                             : node.isArray() ? QStringView(u"array")
                                              : node.valueText();
    QString line;
    line.reserve(node.key().size() + 2 + what.size());
    line.append(node.key()).append(QLatin1String(": ")).append(what);
    return line;
}

}  // namespace sorvan::app
