#pragma once

#include "app/core/json_tree/node_view_model_state.h"
#include "app/core/json_tree/text_arena.h"

#include <atomic>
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

// The decoding was given up on request.
class JsonDecodeCancelled : public std::runtime_error
{
public:
    JsonDecodeCancelled() : std::runtime_error("decoding cancelled") {}
};

// The nodes of one JSON document and the texts they point into. Move-only; moving keeps the
// nodes' texts where they are.
struct JsonTree
{
    std::vector<NodeViewModelState> nodes;
    TextArena texts;
};

// Decodes UTF-8 JSON text into the nodes of its tree, in document order (pre-order), none
// collapsed. An object document gives its members at depth 0; any other document is wrapped into
// an object with the one member "data". Object members keep their document order; a repeated
// member name keeps its first position and its last value. Only whitespace may follow the value.
// A number beyond the range of a double keeps the text it has in the file; an escaped lone
// surrogate in a text reads as U+FFFD. Nesting has no limit (nothing here recurses). Throws
// JsonDecodeError; JsonDecodeCancelled once `cancel` is set (it may be set from another thread).
JsonTree buildViewModelNodes(std::string_view utf8Text,
                             const std::atomic<bool>* cancel = nullptr);

}  // namespace sorvan::app
