#pragma once

#include "app/core/json_tree/node_view_model_state.h"

#include <QString>

#include <stdexcept>
#include <string_view>
#include <vector>

namespace sorvan::app {

// A text that is not valid JSON (or not valid UTF-8). The message is short enough to show:
// "parse error at line 3, column 7: syntax error while parsing object key - ...".
class JsonDecodeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Decodes UTF-8 JSON text into the nodes of its tree, in document order (pre-order), none
// collapsed. An object document gives its members at depth 0; any other document is wrapped into
// an object with the one member "data". Object members keep their document order; a repeated
// member name keeps its first position and its last value. Throws JsonDecodeError.
std::vector<NodeViewModelState> buildViewModelNodes(std::string_view utf8Text);

}  // namespace sorvan::app
