#include "common/bounded_text.h"

#include <gtest/gtest.h>

using sorvan::boundedText;
using sorvan::textPrefix;

namespace {

const QString kGrin = QString::fromUtf8("\xF0\x9F\x98\x80");  // U+1F600: two UTF-16 units
const QChar kEllipsis(0x2026);

}  // namespace

// Cut to a length, with and without "…": whole texts stay as they are; a cut that would fall
// between the two halves of a pair keeps neither half.
TEST(BoundedText, CutsAtTheLengthNeverInsideAPair)
{
    struct Case
    {
        QString text;
        qsizetype length;
        QString prefix;   // textPrefix(text, length)
        QString bounded;  // boundedText(text, length)
    };
    const QString ab = QStringLiteral("ab");
    const Case cases[] = {
        {QStringLiteral("abcdef"), 6, QStringLiteral("abcdef"), QStringLiteral("abcdef")},
        {QStringLiteral("abcdef"), 4, QStringLiteral("abcd"), QStringLiteral("abc") + kEllipsis},
        {QStringLiteral("abcdef"), 1, QStringLiteral("a"), QString(kEllipsis)},
        {QStringLiteral("abcdef"), 0, QString(), QString()},
        {QString(), 3, QString(), QString()},
        // The pair at units 2-3: a cut after unit 3 falls inside it for boundedText's 3 kept.
        {ab + kGrin + QStringLiteral("cd"), 4, ab + kGrin, ab + kEllipsis},
        {ab + kGrin + QStringLiteral("cd"), 3, ab, ab + kEllipsis},
        {ab + kGrin + QStringLiteral("cd"), 5, ab + kGrin + QStringLiteral("c"),
         ab + kGrin + kEllipsis},
        // The pair ends the text: a cut at its end keeps it.
        {ab + kGrin, 4, ab + kGrin, ab + kGrin},
        {ab + kGrin, 3, ab, ab + kEllipsis},
    };
    for (const Case& c : cases) {
        const std::string label = c.text.toStdString() + " @" + std::to_string(c.length);
        EXPECT_EQ(textPrefix(c.text, c.length), c.prefix) << label;
        EXPECT_EQ(boundedText(c.text, c.length), c.bounded) << label;
        EXPECT_LE(boundedText(c.text, c.length).size(), c.length) << label;
    }
}

// A lone half stays as the text had it (only a pair is kept whole), and a long text of pairs
// is cut on a pair's boundary wherever the length falls.
TEST(BoundedText, LoneHalvesAndLongTextsOfPairs)
{
    const QString lone = QStringLiteral("ab") + QChar(0xD83D) + QStringLiteral("cd");
    EXPECT_EQ(textPrefix(lone, 3), QStringLiteral("ab") + QChar(0xD83D));
    QString pairs;
    for (int i = 0; i < 1000; ++i) {
        pairs += kGrin;
    }
    for (qsizetype length : {255, 256, 257}) {
        const QString shown = boundedText(pairs, length);
        ASSERT_TRUE(shown.endsWith(kEllipsis)) << length;
        const QString kept = shown.chopped(1);
        EXPECT_EQ(kept.size() % 2, 0) << length;
        EXPECT_TRUE(pairs.startsWith(kept)) << length;
        EXPECT_GE(kept.size(), length - 2) << length;
    }
    EXPECT_EQ(boundedText(pairs).size(), sorvan::kShownTextLength - 1);  // 254 kept, and "…"
}
