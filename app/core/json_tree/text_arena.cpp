#include "app/core/json_tree/text_arena.h"

#include <QStringDecoder>

namespace sorvan::app {

namespace {

// Texts of up to this many units share blocks of this size; longer ones get a block of their
// own, so that a block's unused end stays small beside what it holds.
constexpr size_t kBlockUnits = size_t(1) << 18;

}  // namespace

char16_t* TextArena::room(size_t length)
{
    if (length <= _left) {
        return _next;
    }
    if (length > kBlockUnits / 4) {
        _blocks.push_back(std::make_unique_for_overwrite<char16_t[]>(length));
        return _blocks.back().get();  // the current block keeps its room for later texts
    }
    _blocks.push_back(std::make_unique_for_overwrite<char16_t[]>(kBlockUnits));
    _next = _blocks.back().get();
    _left = kBlockUnits;
    return _next;
}

QStringView TextArena::commit(char16_t* start, size_t length)
{
    if (start == _next) {
        _next += length;
        _left -= length;
    }
    return QStringView(start, qsizetype(length));
}

QStringView TextArena::addLatin1(std::string_view latin1)
{
    if (latin1.empty()) {
        return QStringView(u"", 0);
    }
    char16_t* out = room(latin1.size());
    for (size_t i = 0; i < latin1.size(); ++i) {
        out[i] = char16_t(static_cast<unsigned char>(latin1[i]));
    }
    return commit(out, latin1.size());
}

QStringView TextArena::addUtf8(std::string_view utf8, bool& isAscii)
{
    if (utf8.empty()) {
        isAscii = true;
        return QStringView(u"", 0);
    }
    // UTF-16 never takes more units than UTF-8 takes bytes.
    char16_t* out = room(utf8.size());
    unsigned char any = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        any |= c;
        out[i] = char16_t(c);
    }
    isAscii = (any & 0x80) == 0;
    if (isAscii) {
        return commit(out, utf8.size());
    }
    // A leading U+FEFF is the text's own character, not a byte-order mark.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QChar* end = decoder.appendToBuffer(reinterpret_cast<QChar*>(out),
                                        QByteArrayView(utf8.data(), qsizetype(utf8.size())));
    return commit(out, size_t(reinterpret_cast<char16_t*>(end) - out));
}

}  // namespace sorvan::app
