#include "app/core/json_tree/json_tree_builder.h"

#include "app/core/json_tree/json_value_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

namespace sorvan::app {

namespace {

using Json = nlohmann::ordered_json;

bool isAscii(const std::string& s)
{
    unsigned char any = 0;
    for (unsigned char c : s) {
        any |= c;
    }
    return (any & 0x80) == 0;
}

QString textOf(const std::string& s, bool ascii)
{
    return ascii ? QString::fromLatin1(s.data(), qsizetype(s.size()))
                 : QString::fromUtf8(s.data(), qsizetype(s.size()));
}

QString unsignedText(uint64_t value)
{
    // Integers are signed 64-bit values; anything larger reads as a real.
    if (value <= uint64_t(std::numeric_limits<int64_t>::max())) {
        return integerValueText(int64_t(value));
    }
    return realValueText(double(value));
}

// The message of a parse error without the exception's id and without the text it last read
// (which can be long and is the file's own content).
std::string shortParseMessage(const std::string& what)
{
    std::string message = what;
    if (!message.empty() && message.front() == '[') {
        const size_t close = message.find("] ");
        if (close != std::string::npos) {
            message.erase(0, close + 2);
        }
    }
    const size_t lastRead = message.find("; last read");
    if (lastRead != std::string::npos) {
        message.erase(lastRead);
    }
    return message;
}

}  // namespace

// Receives the decoder's events and lays the nodes down in document order. Nested lists (an array
// directly inside an array) are written straight into their leaf's value text.
class JsonTreeBuilder
{
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    explicit JsonTreeBuilder(std::string_view text = {}) : _text(text) {}

    std::vector<NodeViewModelState> nodes;
    bool repeatedKey = false;
    std::string error;

    bool null() { return leaf(JsonValueKind::null, QStringLiteral("null"), "null"); }
    bool boolean(bool value)
    {
        return value ? leaf(JsonValueKind::boolean, QStringLiteral("true"), "true")
                     : leaf(JsonValueKind::boolean, QStringLiteral("false"), "false");
    }
    bool number_integer(number_integer_t value)
    {
        return leaf(JsonValueKind::integer, integerValueText(value), nullptr);
    }
    bool number_unsigned(number_unsigned_t value)
    {
        const bool isInteger = value <= uint64_t(std::numeric_limits<int64_t>::max());
        return leaf(isInteger ? JsonValueKind::integer : JsonValueKind::real, unsignedText(value),
                    nullptr);
    }
    bool number_float(number_float_t value, const string_t&)
    {
        return leaf(JsonValueKind::real, realValueText(value), nullptr);
    }
    bool string(string_t& value)
    {
        if (inList()) {
            listValue();
            _list += value;
            _listAscii = _listAscii && isAscii(value);
            return true;
        }
        const bool ascii = isAscii(value);
        NodeViewModelState& node = addNode(JsonValueKind::string);
        node._valueText = textOf(value, ascii);
        node._valueIsAscii = ascii;
        return true;
    }
    bool binary(binary_t&) { return false; }

    bool start_object(std::size_t)
    {
        if (inList()) {
            listValue();
            _list += '{';
            _listFrames.push_back({true, 0});
            return true;
        }
        if (!_started) {
            _started = true;
            _frames.push_back({-1, true, 0, 0});
            return true;
        }
        openContainer(JsonValueKind::object);
        return true;
    }
    bool key(string_t& name)
    {
        if (inList()) {
            ListFrame& f = _listFrames.back();
            if (f.count++ > 0) {
                _list += ", ";
            }
            _list += name;
            _list += ": ";
            _listAscii = _listAscii && isAscii(name);
            return true;
        }
        _pendingKeyAscii = isAscii(name);
        _pendingKey = textOf(name, _pendingKeyAscii);
        return true;
    }
    bool end_object() { return inList() ? closeListContainer('}') : closeContainer(); }

    bool start_array(std::size_t)
    {
        if (inList()) {
            listValue();
            _list += '[';
            _listFrames.push_back({false, 0});
            return true;
        }
        if (!_started || _frames.back().isObject) {
            openContainer(JsonValueKind::array);
            return true;
        }
        // An array item that is an array: one leaf.
        _listNode = int32_t(nodes.size());
        addNode(JsonValueKind::list);
        _list = "[";
        _listAscii = true;
        _listItems = 0;
        _listFrames.push_back({false, 0});
        return true;
    }
    bool end_array() { return inList() ? closeListContainer(']') : closeContainer(); }

    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& ex)
    {
        error = shortParseMessage(ex.what());
        if (error.find(" at line ") == std::string::npos) {
            error = "parse error at " + lineAndColumn(position) + ": " + error;
        }
        return false;
    }

    // Closes the wrapper of a document that is not an object.
    void finish() { _frames.clear(); }

private:
    struct Frame
    {
        int32_t node;  // the object or array node; -1 for the document
        bool isObject;
        int32_t childDepth;
        int32_t count;
    };
    struct ListFrame
    {
        bool isObject;
        int count;
    };

    bool inList() const { return !_listFrames.empty(); }

    // "line 2, column 5" of the byte before `position` (the count of bytes read), as the
    // decoder's own messages count.
    std::string lineAndColumn(size_t position) const
    {
        const std::string_view read = _text.substr(0, std::min(position, _text.size()));
        size_t line = 1;
        size_t lineStart = 0;
        for (size_t i = 0; i < read.size(); ++i) {
            if (read[i] == '\n') {
                ++line;
                lineStart = i + 1;
            }
        }
        return "line " + std::to_string(line) + ", column " +
               std::to_string(read.size() - lineStart);
    }

    // The separator before a value inside a nested list's text.
    void listValue()
    {
        ListFrame& f = _listFrames.back();
        if (!f.isObject) {
            if (f.count++ > 0) {
                _list += ", ";
            }
            if (_listFrames.size() == 1) {
                ++_listItems;
            }
        }
    }

    bool leaf(JsonValueKind kind, QString text, const char* literal)
    {
        if (inList()) {
            listValue();
            _list += literal ? std::string(literal) : text.toStdString();
            return true;
        }
        addNode(kind)._valueText = std::move(text);
        return true;
    }

    NodeViewModelState& addNode(JsonValueKind kind)
    {
        if (!_started) {
            _started = true;
            _frames.push_back({-1, true, 0, 0});
            _pendingKey = QStringLiteral("data");
            _pendingKeyAscii = true;
        }
        Frame& f = _frames.back();
        NodeViewModelState node;
        if (f.isObject) {
            node._key = std::move(_pendingKey);
            node._keyIsAscii = _pendingKeyAscii;
        } else {
            node._key = QString::number(f.count);
        }
        node._kind = kind;
        node._treeDepth = f.childDepth;
        node._parentDistance = f.node < 0 ? 0 : int32_t(nodes.size()) - f.node;
        ++f.count;
        nodes.push_back(std::move(node));
        return nodes.back();
    }

    void openContainer(JsonValueKind kind)
    {
        const int32_t index = int32_t(nodes.size());
        const int32_t depth = addNode(kind)._treeDepth;
        _frames.push_back({index, kind == JsonValueKind::object, depth + 1, 0});
    }

    bool closeContainer()
    {
        const Frame f = _frames.back();
        _frames.pop_back();
        if (f.node >= 0) {
            NodeViewModelState& node = nodes[size_t(f.node)];
            node._subtreeSize = int32_t(nodes.size()) - f.node;
            node._childrenCount = f.count;
        }
        if (f.isObject && hasRepeatedKey(f.node + 1)) {
            repeatedKey = true;
            return false;
        }
        return true;
    }

    bool closeListContainer(char bracket)
    {
        _list += bracket;
        _listFrames.pop_back();
        if (_listFrames.empty()) {
            NodeViewModelState& node = nodes[size_t(_listNode)];
            node._valueText = textOf(_list, _listAscii);
            node._valueIsAscii = _listAscii;
            node._childrenCount = _listItems;
            _list.clear();
        }
        return true;
    }

    // Whether two members of the object whose first member is at `first` share a name. Objects
    // close after all their members, so the members run to the end of the node list.
    bool hasRepeatedKey(int32_t first)
    {
        _keys.clear();
        for (size_t i = size_t(first); i < nodes.size(); i += size_t(nodes[i]._subtreeSize)) {
            _keys.push_back(&nodes[i]._key);
        }
        if (_keys.size() < 2) {
            return false;
        }
        if (_keys.size() <= 16) {
            for (size_t a = 0; a < _keys.size(); ++a) {
                for (size_t b = a + 1; b < _keys.size(); ++b) {
                    if (*_keys[a] == *_keys[b]) {
                        return true;
                    }
                }
            }
            return false;
        }
        std::sort(_keys.begin(), _keys.end(),
                  [](const QString* a, const QString* b) { return *a < *b; });
        return std::adjacent_find(_keys.begin(), _keys.end(),
                                  [](const QString* a, const QString* b) { return *a == *b; }) !=
               _keys.end();
    }

    std::string_view _text;
    bool _started = false;
    std::vector<Frame> _frames;
    QString _pendingKey;
    bool _pendingKeyAscii = true;
    std::vector<const QString*> _keys;

    int32_t _listNode = -1;
    std::vector<ListFrame> _listFrames;
    std::string _list;
    bool _listAscii = true;
    int _listItems = 0;
};

namespace {

// Replays a decoded document as decoder events, without recursion.
void replay(const Json& document, JsonTreeBuilder& builder)
{
    struct Open
    {
        const Json* value;
        Json::const_iterator next;
    };
    std::vector<Open> open;
    auto visit = [&](const Json& value) {
        switch (value.type()) {
            case Json::value_t::object:
                builder.start_object(value.size());
                open.push_back({&value, value.cbegin()});
                break;
            case Json::value_t::array:
                builder.start_array(value.size());
                open.push_back({&value, value.cbegin()});
                break;
            case Json::value_t::string: {
                std::string s = value.get<std::string>();
                builder.string(s);
                break;
            }
            case Json::value_t::boolean:
                builder.boolean(value.get<bool>());
                break;
            case Json::value_t::number_integer:
                builder.number_integer(value.get<int64_t>());
                break;
            case Json::value_t::number_unsigned:
                builder.number_unsigned(value.get<uint64_t>());
                break;
            case Json::value_t::number_float:
                builder.number_float(value.get<double>(), {});
                break;
            default:
                builder.null();
                break;
        }
    };
    visit(document);
    while (!open.empty()) {
        Open& top = open.back();
        if (top.next == top.value->cend()) {
            const bool isObject = top.value->is_object();
            open.pop_back();
            isObject ? builder.end_object() : builder.end_array();
            continue;
        }
        const auto item = top.next++;
        if (top.value->is_object()) {
            std::string name = item.key();
            builder.key(name);
        }
        visit(*item);
    }
}

}  // namespace

std::vector<NodeViewModelState> buildViewModelNodes(std::string_view utf8Text)
{
    JsonTreeBuilder builder(utf8Text);
    const bool ok = Json::sax_parse(utf8Text.begin(), utf8Text.end(), &builder);
    if (ok) {
        builder.finish();
        return std::move(builder.nodes);
    }
    if (!builder.repeatedKey) {
        throw JsonDecodeError(builder.error.empty() ? std::string("not valid JSON")
                                                    : builder.error);
    }
    // A repeated member name: the decoder's own object keeps the first position and the last
    // value. Rare, so the document is decoded once more as a whole.
    Json document;
    try {
        document = Json::parse(utf8Text.begin(), utf8Text.end());
    } catch (const Json::exception& e) {
        throw JsonDecodeError(shortParseMessage(e.what()));
    }
    JsonTreeBuilder again;
    replay(document, again);
    again.finish();
    return std::move(again.nodes);
}

}  // namespace sorvan::app
