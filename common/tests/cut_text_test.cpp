#include "common/cut_text.h"

#include <QString>

#include <gtest/gtest.h>

using sorvan::middleCut;
using sorvan::Quoted;
using sorvan::Sentence;
using sorvan::utf16Length;

namespace {

const std::string kE = "\xC3\xA9";             // é: two bytes, one unit
const std::string kGrin = "\xF0\x9F\x98\x80";  // U+1F600: four bytes, two units
const std::string kDots = "\xE2\x80\xA6";      // …

std::string times(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += s;
    }
    return out;
}

// Whether the bytes are UTF-8 that Qt reads back unchanged, and as many units as counted.
bool wholeSequences(const std::string& s)
{
    const QString shown = QString::fromStdString(s);
    return shown.toStdString() == s && static_cast<std::size_t>(shown.size()) == utf16Length(s);
}

// The UTF-8 bytes of one code point below U+10000.
std::string utf8Of(unsigned code)
{
    if (code < 0x80) {
        return std::string(1, char(code));
    }
    if (code < 0x800) {
        return {char(0xC0 | (code >> 6)), char(0x80 | (code & 0x3F))};
    }
    return {char(0xE0 | (code >> 12)), char(0x80 | ((code >> 6) & 0x3F)), char(0x80 | (code & 0x3F))};
}

}  // namespace

TEST(MiddleCut, KeepsBothEndsAndWholeCharacters)
{
    struct Case
    {
        const char* label;
        std::string text;
        std::size_t length;
        std::string cut;
    };
    const Case cases[] = {
        {"short", "abcdef", 10, "abcdef"},
        {"exactly the length", "abcdef", 6, "abcdef"},
        {"even room", "abcdefghij", 5, "ab" + kDots + "ij"},
        {"the beginning takes the odd unit", "abcdefghij", 6, "abc" + kDots + "ij"},
        {"one unit is the mark alone", "abcdef", 1, kDots},
        {"no room", "abcdef", 0, ""},
        {"empty", "", 0, ""},
        {"two-byte characters", times(kE, 6), 3, kE + kDots + kE},
        {"pairs cut between pairs", times(kGrin, 4), 5, kGrin + kDots + kGrin},
        // Three units kept: two at the beginning hold one pair, one at the end holds none.
        {"a pair that does not fit is left out", times(kGrin, 4), 4, kGrin + kDots},
        {"mixed", "a" + kGrin + "bcd" + kE + kGrin, 6, "a" + kGrin + kDots + kGrin},
        // Bytes of no valid sequence count one unit each and are never joined to a neighbour.
        {"invalid bytes", std::string("\xFF\xFE") + "abcd\x80", 4, "\xFF\xFE" + kDots + "\x80"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(middleCut(c.text, c.length), c.cut) << c.label;
    }
}

// The cut is exactly as long as allowed whenever no pair straddles a cut point, never longer,
// and always whole characters, whatever the length asked for.
TEST(MiddleCut, ExactLengthBound)
{
    const std::string ascii(300, 'v');
    const std::string accents = times(kE, 300);
    const std::string pairs = times("x" + kGrin, 100);
    for (std::size_t length = 0; length <= 310; ++length) {
        EXPECT_EQ(utf16Length(middleCut(ascii, length)), std::min<std::size_t>(length, 300));
        EXPECT_EQ(utf16Length(middleCut(accents, length)), std::min<std::size_t>(length, 300));
        const std::string cut = middleCut(pairs, length);
        EXPECT_LE(utf16Length(cut), length);
        EXPECT_GE(utf16Length(cut) + 2, std::min<std::size_t>(length, 300));
        EXPECT_TRUE(wholeSequences(cut)) << length;
        if (length > 0 && length < 300) {
            EXPECT_NE(cut.find(kDots), std::string::npos) << length;
        }
        if (length > 2 && length < 300) {
            EXPECT_EQ(cut.substr(0, 1), "x") << length;
        }
    }
}

// Names share the room the words leave; the words, the reason, stay whole.
TEST(Sentence, FitsByCuttingTheNamesOnly)
{
    const std::string name(5000, 'V');
    const Sentence s("the dataset ", Quoted{name}, " is too large for the memory available");
    const std::string fitted = s.fitted(256);
    EXPECT_EQ(utf16Length(fitted), 256u);
    EXPECT_EQ(fitted.rfind("the dataset VVV", 0), 0u);
    EXPECT_TRUE(fitted.ends_with("VVV is too large for the memory available"));
    EXPECT_EQ(s.whole(), "the dataset " + name + " is too large for the memory available");
    // Fits already: unchanged.
    EXPECT_EQ(Sentence("the dataset ", Quoted{"b"}, " is empty").fitted(256),
              "the dataset b is empty");

    // A short name keeps all of its own, the long ones share the rest equally.
    const Sentence three(Quoted{"short"}, " / ", Quoted{std::string(400, 'a')}, " / ",
                         Quoted{std::string(400, 'b')});
    const std::string shared = three.fitted(106);
    EXPECT_EQ(utf16Length(shared), 106u);
    EXPECT_TRUE(shared.starts_with("short / "));
    EXPECT_EQ(shared, "short / " + std::string(24, 'a') + kDots + std::string(23, 'a') + " / " +
                          std::string(23, 'b') + kDots + std::string(23, 'b'));

    // Nested: the reason's names are cut with the wider sentence's.
    const Sentence reason("the file could not be opened: ", Quoted{std::string(3000, 'p')});
    const Sentence outer("The file could not be read: ", reason);
    EXPECT_EQ(utf16Length(outer.fitted()), sorvan::kSentenceLength);
    EXPECT_TRUE(
        outer.fitted().starts_with("The file could not be read: the file could not be "
                                   "opened: ppp"));
    EXPECT_TRUE(outer.quotes(std::string(3000, 'p')));
    EXPECT_FALSE(outer.quotes("p"));

    // Words longer than the room are cut at the end, each name still marked.
    const std::string cramped = Sentence("abcdefghij", Quoted{"name"}).fitted(6);
    EXPECT_EQ(cramped, "abcde" + kDots);
}

TEST(Sentence, ErrorsShowTheFittedTextAndKeepTheWhole)
{
    const std::string path = "/data/" + std::string(2430, 'd') + ".h5";
    const sorvan::SentenceError error(Sentence("the file could not be opened: ", Quoted{path}));
    EXPECT_EQ(utf16Length(error.what()), sorvan::kSentenceLength);
    EXPECT_TRUE(std::string(error.what()).starts_with("the file could not be opened: /data/ddd"));
    EXPECT_TRUE(std::string(error.what()).ends_with("ddd.h5"));
    EXPECT_EQ(error.sentence().whole(), "the file could not be opened: " + path);
    const sorvan::SentenceError plain(std::string("Only 32 and 64 bit types are supported."));
    EXPECT_STREQ(plain.what(), "Only 32 and 64 bit types are supported.");
    EXPECT_EQ(plain.sentence().whole(), plain.what());
}

// A name from a file can hold any byte: shown raw, a newline split a tile's reason over two
// lines and an escape went out to the terminal as it was.
TEST(Sentence, NamesShowTheirControlCharacters)
{
    struct Case
    {
        std::string name;
        std::string shown;
    };
    const Case cases[] = {
        {"two\nlines", "two\xE2\x90\x8Alines"},          // U+240A
        {"ret\rurn", "ret\xE2\x90\x8Durn"},              // U+240D
        {"\x1B[31mred", "\xE2\x90\x9B[31mred"},          // U+241B
        {std::string("nul\0!", 5), "nul\xE2\x90\x80!"},  // U+2400
        {"tab\t\x7F", "tab\xE2\x90\x89\xE2\x90\xA1"},    // U+2409, U+2421
        {"nel\xC2\x85", "nel\xE2\x90\xA4"},              // C1 NEL as a newline
        {"csi\xC2\x9B", "csi\xEF\xBF\xBD"},              // other C1
        {"ls\xE2\x80\xA8ps\xE2\x80\xA9", "ls\xE2\x90\xA4ps\xE2\x90\xA4"},
        {"plain " + kE + kGrin, "plain " + kE + kGrin},
    };
    for (const Case& c : cases) {
        const Sentence s("the dataset ", Quoted{c.name}, " is empty");
        EXPECT_EQ(s.fitted(), "the dataset " + c.shown + " is empty") << c.shown;
        EXPECT_EQ(s.whole(), "the dataset " + c.shown + " is empty") << c.shown;
        EXPECT_EQ(utf16Length(c.shown), utf16Length(c.name)) << c.shown;
        EXPECT_TRUE(s.quotes(c.name)) << c.shown;
    }
    // Words of the program's own are as written.
    EXPECT_EQ(Sentence("a\nb").whole(), "a\nb");

    // A long name of newlines is cut to the same bound, none of them left raw.
    const Sentence lines("the dataset ", Quoted{times("x\n", 3000)}, " is empty");
    const std::string fitted = lines.fitted();
    EXPECT_EQ(utf16Length(fitted), sorvan::kSentenceLength);
    EXPECT_EQ(fitted.find('\n'), std::string::npos);
    EXPECT_TRUE(wholeSequences(fitted));
}

// Every control character is shown as one picture of its own, and its neighbours as they are:
// C0 as U+2400 and on (0x1F, the last, as U+241F), DEL as U+2421, NEL as the newline's U+2424,
// the other C1 controls as U+FFFD; the space, "~", the no-break space U+00A0 and U+00A1 stay.
TEST(Sentence, EachControlCharacterHasItsPicture)
{
    struct Case
    {
        unsigned character;
        unsigned shown;
    };
    const Case cases[] = {
        {0x00, 0x2400}, {0x01, 0x2401}, {0x02, 0x2402}, {0x03, 0x2403}, {0x04, 0x2404},
        {0x05, 0x2405}, {0x06, 0x2406}, {0x07, 0x2407}, {0x08, 0x2408}, {0x09, 0x2409},
        {0x0A, 0x240A}, {0x0B, 0x240B}, {0x0C, 0x240C}, {0x0D, 0x240D}, {0x0E, 0x240E},
        {0x0F, 0x240F}, {0x10, 0x2410}, {0x11, 0x2411}, {0x12, 0x2412}, {0x13, 0x2413},
        {0x14, 0x2414}, {0x15, 0x2415}, {0x16, 0x2416}, {0x17, 0x2417}, {0x18, 0x2418},
        {0x19, 0x2419}, {0x1A, 0x241A}, {0x1B, 0x241B}, {0x1C, 0x241C}, {0x1D, 0x241D},
        {0x1E, 0x241E}, {0x1F, 0x241F}, {0x20, 0x0020}, {0x7E, 0x007E}, {0x7F, 0x2421},
        {0x80, 0xFFFD}, {0x81, 0xFFFD}, {0x82, 0xFFFD}, {0x83, 0xFFFD}, {0x84, 0xFFFD},
        {0x85, 0x2424}, {0x86, 0xFFFD}, {0x87, 0xFFFD}, {0x88, 0xFFFD}, {0x89, 0xFFFD},
        {0x8A, 0xFFFD}, {0x8B, 0xFFFD}, {0x8C, 0xFFFD}, {0x8D, 0xFFFD}, {0x8E, 0xFFFD},
        {0x8F, 0xFFFD}, {0x90, 0xFFFD}, {0x91, 0xFFFD}, {0x92, 0xFFFD}, {0x93, 0xFFFD},
        {0x94, 0xFFFD}, {0x95, 0xFFFD}, {0x96, 0xFFFD}, {0x97, 0xFFFD}, {0x98, 0xFFFD},
        {0x99, 0xFFFD}, {0x9A, 0xFFFD}, {0x9B, 0xFFFD}, {0x9C, 0xFFFD}, {0x9D, 0xFFFD},
        {0x9E, 0xFFFD}, {0x9F, 0xFFFD}, {0xA0, 0x00A0}, {0xA1, 0x00A1},
    };
    for (const Case& c : cases) {
        const std::string name = "<" + utf8Of(c.character) + ">";
        EXPECT_EQ(sorvan::visibleControls(name), "<" + utf8Of(c.shown) + ">")
            << std::hex << "U+" << c.character;
    }
}
