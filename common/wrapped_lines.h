#pragma once

// Header only, for the screens (it needs Qt's text layout, which the cores do not link).

#include <QFont>
#include <QStringList>
#include <QTextLayout>

#include <algorithm>

namespace sorvan {

// The lines of a text wrapped to a width: each of its lines at word boundaries, and inside a
// word (a long name, path or number) only where the word alone is wider than the line.
inline QStringList wrappedLines(const QString& text, const QFont& font, int width)
{
    QStringList lines;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        const qsizetype before = lines.size();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(std::max(1, width));
            lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        if (lines.size() == before) {
            lines << QString();
        }
    }
    return lines;
}

}  // namespace sorvan
