#include "app/core/json_tree/json_tree_builder.h"

#include "app/core/json_tree/json_value_text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>
#include <string>

namespace sorvan::app {

namespace {

using Json = nlohmann::ordered_json;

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

// "line 2, column 5" after `position` bytes read, as the decoder's own messages count.
std::string lineAndColumn(std::string_view text, size_t position)
{
    const std::string_view read = text.substr(0, std::min(position, text.size()));
    size_t line = 1;
    size_t lineStart = 0;
    for (size_t i = 0; i < read.size(); ++i) {
        if (read[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(read.size() - lineStart);
}

// A number the file writes beyond the range of a double: its place among all values of the
// document (in document order, from 0) and its text.
struct NumberAsWritten
{
    size_t ordinal;
    std::string text;
};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hex4(std::string_view text, size_t at)
{
    if (at + 4 > text.size()) {
        return -1;
    }
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data() + at, text.data() + at + 4, value, 16);
    return ec == std::errc() && end == text.data() + at + 4 ? value : -1;
}

// Whether a number token is too large for a double (too small ones read as 0, as the decoder
// reads them).
bool overflows(std::string_view token)
{
    double value = 0;
    if (std::from_chars(token.data(), token.data() + token.size(), value).ec !=
        std::errc::result_out_of_range) {
        return false;
    }
    // Out of range either way: the sign of the decimal magnitude tells which way.
    const size_t e = std::min(token.find_first_of("eE"), token.size());
    const std::string_view mantissa = token.substr(token[0] == '-' ? 1 : 0, e);
    const size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::string_view whole = mantissa.substr(0, point);
    long long magnitude = 0;
    const size_t lead = whole.find_first_not_of('0');
    if (lead != std::string_view::npos) {
        magnitude = (long long)(whole.size() - lead);
    } else if (point < mantissa.size()) {
        const std::string_view fraction = mantissa.substr(point + 1);
        magnitude = -(long long)std::min(fraction.find_first_not_of('0'), fraction.size());
    }
    if (e < token.size()) {
        std::string_view exponent = token.substr(e + 1);
        const bool negative = !exponent.empty() && exponent[0] == '-';
        if (!exponent.empty() && (exponent[0] == '-' || exponent[0] == '+')) {
            exponent.remove_prefix(1);
        }
        long long x = 0;
        if (std::from_chars(exponent.data(), exponent.data() + exponent.size(), x).ec ==
            std::errc::result_out_of_range) {
            x = std::numeric_limits<int>::max();
        }
        x = std::min<long long>(x, std::numeric_limits<int>::max());
        magnitude += negative ? -x : x;
    }
    return magnitude > 0;
}

// A copy of the text that the decoder accepts where the file has what the tree shows anyway:
// each escaped lone surrogate becomes \ufffd, and each number beyond the range of a double a
// zero of the same length (its text is kept in `numbers`). Everything keeps its place, so the
// positions in later error messages still fit the file.
std::string repairedText(std::string_view text, std::vector<NumberAsWritten>& numbers)
{
    std::string out(text);
    const size_t n = text.size();
    size_t values = 0;
    auto isKey = [&](size_t at) {
        while (at < n && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' ||
                          text[at] == '\r')) {
            ++at;
        }
        return at < n && text[at] == ':';
    };
    for (size_t i = 0; i < n;) {
        const char c = text[i];
        if (c == '"') {
            size_t j = i + 1;
            while (j < n && text[j] != '"') {
                if (text[j] != '\\') {
                    ++j;
                    continue;
                }
                if (j + 1 < n && text[j + 1] == 'u') {
                    const int unit = hex4(text, j + 2);
                    const bool high = unit >= 0xD800 && unit <= 0xDBFF;
                    const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
                    if (high && j + 7 < n && text[j + 6] == '\\' && text[j + 7] == 'u') {
                        const int next = hex4(text, j + 8);
                        if (next >= 0xDC00 && next <= 0xDFFF) {
                            j += 12;
                            continue;
                        }
                    }
                    if (high || low) {
                        out.replace(j + 2, 4, "fffd");
                    }
                    j += unit >= 0 ? 6 : 2;
                    continue;
                }
                j += 2;
            }
            if (!isKey(j + 1)) {
                ++values;
            }
            i = j + 1;
        } else if (c == '-' || isDigit(c)) {
            size_t j = i;
            bool exponent = false;
            while (j < n && (isDigit(text[j]) || text[j] == '.' || text[j] == 'e' ||
                             text[j] == 'E' || text[j] == '+' || text[j] == '-')) {
                exponent = exponent || text[j] == 'e' || text[j] == 'E';
                ++j;
            }
            const size_t ordinal = values++;
            const std::string_view token = text.substr(i, j - i);
            if ((exponent || token.size() > 300) && token.size() >= 3 && overflows(token)) {
                numbers.push_back({ordinal, std::string(token)});
                out.replace(i, token.size(), "0e" + std::string(token.size() - 2, '0'));
            }
            i = j;
        } else if (c == '{' || c == '[') {
            ++values;
            ++i;
        } else if (c >= 'a' && c <= 'z') {
            ++values;
            while (i < n && text[i] >= 'a' && text[i] <= 'z') {
                ++i;
            }
        } else {
            ++i;
        }
    }
    return out;
}

}  // namespace

// Receives the decoder's events and lays the nodes down in document order, their texts in the
// tree's arena. Nested lists (an array directly inside an array) are written straight into their
// leaf's value text.
class JsonTreeBuilder
{
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    JsonTreeBuilder(std::string_view text, const std::vector<NumberAsWritten>* numbers,
                    const std::atomic<bool>* cancel)
        : _text(text), _numbers(numbers), _cancel(cancel)
    {}

    JsonTree tree;
    std::string error;
    // The error is one that repairedText mends.
    bool repairable = false;

    bool cancelled() const { return _cancel && _cancel->load(std::memory_order_relaxed); }

    bool null() { return step() && literal(JsonValueKind::null, u"null", "null"); }
    bool boolean(bool value)
    {
        return step() && (value ? literal(JsonValueKind::boolean, u"true", "true")
                                : literal(JsonValueKind::boolean, u"false", "false"));
    }
    bool number_integer(number_integer_t value)
    {
        char buffer[kNumberTextRoom];
        return step() && number(JsonValueKind::integer, writeIntegerText(value, buffer));
    }
    bool number_unsigned(number_unsigned_t value)
    {
        // Integers are signed 64-bit values; anything larger reads as a real.
        char buffer[kNumberTextRoom];
        if (value <= uint64_t(std::numeric_limits<int64_t>::max())) {
            return step() && number(JsonValueKind::integer, writeIntegerText(int64_t(value), buffer));
        }
        return step() && number(JsonValueKind::real, writeRealText(double(value), buffer));
    }
    bool number_float(number_float_t value, const string_t&)
    {
        const size_t ordinal = _values;
        if (!step()) {
            return false;
        }
        if (_numbers && _nextNumber < _numbers->size() &&
            (*_numbers)[_nextNumber].ordinal == ordinal) {
            return number(JsonValueKind::real, (*_numbers)[_nextNumber++].text);
        }
        char buffer[kNumberTextRoom];
        return number(JsonValueKind::real, writeRealText(value, buffer));
    }
    bool string(string_t& value)
    {
        if (!step()) {
            return false;
        }
        if (inList()) {
            listValue();
            _list += value;
            return true;
        }
        NodeViewModelState& node = addNode(JsonValueKind::string);
        setValue(node, tree.texts.addUtf8(value, node._valueIsAscii));
        return true;
    }
    bool binary(binary_t&) { return false; }

    bool start_object(std::size_t)
    {
        if (!step()) {
            return false;
        }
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
            return true;
        }
        _pendingKey = tree.texts.addUtf8(name, _pendingKeyAscii);
        return true;
    }
    bool end_object() { return inList() ? closeListContainer('}') : closeContainer(); }

    bool start_array(std::size_t)
    {
        if (!step()) {
            return false;
        }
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
        _listNode = tree.nodes.size();
        addNode(JsonValueKind::list);
        _list = "[";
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
            error = "parse error at " + lineAndColumn(_text, position) + ": " + error;
        }
        repairable = ex.id == 406 || error.find("surrogate U+") != std::string::npos;
        return false;
    }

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

    // Counts a value (numbers beyond a double's range are known by their count); false once
    // cancelled.
    bool step()
    {
        ++_values;
        return !cancelled();
    }

    static void setValue(NodeViewModelState& node, QStringView text)
    {
        node._value = text.utf16();
        node._valueSize = text.size();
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

    bool literal(JsonValueKind kind, const char16_t* text, const char* latin1)
    {
        if (inList()) {
            listValue();
            _list += latin1;
            return true;
        }
        setValue(addNode(kind), QStringView(text));
        return true;
    }

    bool number(JsonValueKind kind, std::string_view text)
    {
        if (inList()) {
            listValue();
            _list += text;
            return true;
        }
        NodeViewModelState& node = addNode(kind);
        setValue(node, tree.texts.addLatin1(text));
        return true;
    }

    // The key of array item i: "i", made once per index.
    QStringView indexKey(int32_t i)
    {
        while (_indexKeys.size() <= size_t(i)) {
            char buffer[16];
            const auto end = std::to_chars(buffer, buffer + sizeof buffer, _indexKeys.size()).ptr;
            _indexKeys.push_back(tree.texts.addLatin1(std::string_view(buffer, end - buffer)));
        }
        return _indexKeys[size_t(i)];
    }

    NodeViewModelState& addNode(JsonValueKind kind)
    {
        if (!_started) {
            _started = true;
            _frames.push_back({-1, true, 0, 0});
            _pendingKey = QStringView(u"data");
            _pendingKeyAscii = true;
        }
        Frame& f = _frames.back();
        const QStringView key = f.isObject ? _pendingKey : indexKey(f.count);
        const int32_t index = int32_t(tree.nodes.size());
        NodeViewModelState& node = tree.nodes.emplace_back();
        node._key = key.utf16();
        node._keySize = key.size();
        node._keyIsAscii = !f.isObject || _pendingKeyAscii;
        node._kind = kind;
        node._treeDepth = f.childDepth;
        node._parentDistance = f.node < 0 ? 0 : index - f.node;
        ++f.count;
        return node;
    }

    void openContainer(JsonValueKind kind)
    {
        const int32_t index = int32_t(tree.nodes.size());
        const int32_t depth = addNode(kind)._treeDepth;
        _frames.push_back({index, kind == JsonValueKind::object, depth + 1, 0});
    }

    bool closeContainer()
    {
        const Frame f = _frames.back();
        _frames.pop_back();
        std::vector<NodeViewModelState>& nodes = tree.nodes;
        if (f.node >= 0) {
            NodeViewModelState& node = nodes[size_t(f.node)];
            node._subtreeSize = int32_t(nodes.size()) - f.node;
            node._childrenCount = f.count;
        }
        if (f.isObject && f.count > 1 && hasRepeatedKey(size_t(f.node + 1))) {
            keepLastOfRepeated(f.node);
        }
        return true;
    }

    bool closeListContainer(char bracket)
    {
        _list += bracket;
        _listFrames.pop_back();
        if (_listFrames.empty()) {
            NodeViewModelState& node = tree.nodes[_listNode];
            setValue(node, tree.texts.addUtf8(_list, node._valueIsAscii));
            node._childrenCount = _listItems;
            _list.clear();
        }
        return true;
    }

    // Whether two members of the object whose first member is at `first` share a name. Objects
    // close after all their members, so the members run to the end of the node list.
    bool hasRepeatedKey(size_t first)
    {
        const std::vector<NodeViewModelState>& nodes = tree.nodes;
        _keys.clear();
        for (size_t i = first; i < nodes.size(); i += size_t(nodes[i]._subtreeSize)) {
            _keys.push_back(nodes[i].key());
        }
        if (_keys.size() <= 16) {
            for (size_t a = 0; a < _keys.size(); ++a) {
                for (size_t b = a + 1; b < _keys.size(); ++b) {
                    if (_keys[a] == _keys[b]) {
                        return true;
                    }
                }
            }
            return false;
        }
        std::sort(_keys.begin(), _keys.end());
        return std::adjacent_find(_keys.begin(), _keys.end()) != _keys.end();
    }

    // Of the members of the object at `object` (-1: the document) that share a name, keeps the
    // last one's subtree at the place of the first, as the decoder's own object does. Rare: the
    // member subtrees are moved once.
    void keepLastOfRepeated(int32_t object)
    {
        std::vector<NodeViewModelState>& nodes = tree.nodes;
        const size_t first = size_t(object + 1);
        struct Member
        {
            QStringView key;
            size_t start;
            size_t size;
        };
        std::vector<Member> members;
        for (size_t i = first; i < nodes.size(); i += size_t(nodes[i]._subtreeSize)) {
            members.push_back({nodes[i].key(), i, size_t(nodes[i]._subtreeSize)});
        }
        std::vector<size_t> byName(members.size());
        std::iota(byName.begin(), byName.end(), size_t(0));
        std::stable_sort(byName.begin(), byName.end(), [&](size_t a, size_t b) {
            return members[a].key < members[b].key;
        });
        // (place of the name's first member, its last member)
        std::vector<std::pair<size_t, size_t>> kept;
        for (size_t g = 0; g < byName.size();) {
            size_t end = g + 1;
            while (end < byName.size() && members[byName[end]].key == members[byName[g]].key) {
                ++end;
            }
            kept.emplace_back(byName[g], byName[end - 1]);
            g = end;
        }
        std::sort(kept.begin(), kept.end());
        std::vector<NodeViewModelState> runs;
        for (const auto& [place, member] : kept) {
            const Member& m = members[member];
            const size_t at = first + runs.size();
            runs.insert(runs.end(), nodes.begin() + ptrdiff_t(m.start),
                        nodes.begin() + ptrdiff_t(m.start + m.size));
            runs[at - first]._parentDistance = object < 0 ? 0 : int32_t(at) - object;
        }
        nodes.resize(first);
        nodes.insert(nodes.end(), runs.begin(), runs.end());
        if (object >= 0) {
            nodes[size_t(object)]._subtreeSize = int32_t(nodes.size()) - object;
            nodes[size_t(object)]._childrenCount = int32_t(kept.size());
        }
    }

    std::string_view _text;
    const std::vector<NumberAsWritten>* _numbers;
    size_t _nextNumber = 0;
    const std::atomic<bool>* _cancel;
    size_t _values = 0;
    bool _started = false;
    std::vector<Frame> _frames;
    QStringView _pendingKey;
    bool _pendingKeyAscii = true;
    std::vector<QStringView> _keys;
    std::vector<QStringView> _indexKeys;

    size_t _listNode = 0;
    std::vector<ListFrame> _listFrames;
    std::string _list;
    int _listItems = 0;
};

namespace {

// Decodes the text; false with the builder's error when it is not JSON.
bool decode(std::string_view text, JsonTreeBuilder& builder)
{
    if (!Json::sax_parse(text.begin(), text.end(), &builder)) {
        if (builder.cancelled()) {
            throw JsonDecodeCancelled();
        }
        return false;
    }
    // The decoder takes a NUL byte for the end of the text, so one after the value (where no
    // string can hold it) is found here.
    if (const void* nul = std::memchr(text.data(), 0, text.size())) {
        const size_t at = size_t(static_cast<const char*>(nul) - text.data());
        throw JsonDecodeError("parse error at " + lineAndColumn(text, at + 1) +
                              ": syntax error while parsing value - unexpected NUL byte; "
                              "expected end of input");
    }
    return true;
}

}  // namespace

JsonTree buildViewModelNodes(std::string_view utf8Text, const std::atomic<bool>* cancel)
{
    {
        JsonTreeBuilder builder(utf8Text, nullptr, cancel);
        if (decode(utf8Text, builder)) {
            return std::move(builder.tree);
        }
        if (!builder.repairable) {
            throw JsonDecodeError(builder.error.empty() ? std::string("not valid JSON")
                                                        : builder.error);
        }
    }
    // Rare: lone surrogates or numbers beyond a double. Once more, over a mended copy.
    std::vector<NumberAsWritten> numbers;
    const std::string repaired = repairedText(utf8Text, numbers);
    JsonTreeBuilder builder(repaired, &numbers, cancel);
    if (decode(repaired, builder)) {
        return std::move(builder.tree);
    }
    throw JsonDecodeError(builder.error.empty() ? std::string("not valid JSON") : builder.error);
}

}  // namespace sorvan::app
