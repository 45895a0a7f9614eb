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
    for (const NodeViewModelState* child = this + 1; child < end; child += child->_subtreeSize) {
        result.push_back(child);
    }
    return result;
}

QString nodePrintLine(const NodeViewModelState& node)
{
    const QString what = node.isClass()   ? QStringLiteral("class")
                         : node.isArray() ? QStringLiteral("array")
                                          : node.valueText();
    return node.key() + QStringLiteral(": ") + what;
}

}  // namespace sorvan::app
