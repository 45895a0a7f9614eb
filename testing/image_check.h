#pragma once

// Rendering checks: a widget drawn at a fixed size, font and device pixel ratio, compared with a
// reference image that was looked at and committed.
//
// Use in a QtTest of a QApplication:
//
//     void initTestCase() { sorvan::testkit::useFixedRendering(); }
//     void page_data() { sorvan::testkit::addThemeRows(); }
//     void page()
//     {
//         QFETCH(bool, dark);
//         ThemeNotifier theme(dark);
//         applyTheme(theme);  // the program's palette (app/shell/theme_palette.h)
//         MyPage page(...);
//         QVERIFY(sorvan::testkit::checkImage(page, {900, 560}, QStringLiteral(MY_REFERENCES),
//                                             QStringLiteral("my_page_") + themeName(dark)));
//     }
//
// With SORVAN_UPDATE_REFERENCES=1 in the environment every check writes its reference instead
// and passes: look at each written PNG before committing it. On a mismatch the actual image and
// a difference image (differing pixels red over the faded reference) are saved below the
// temporary folder (or SORVAN_IMAGE_FAILURES) and their paths printed.

#include <QImage>
#include <QSize>
#include <QString>

class QWidget;

namespace sorvan::testkit {

// The application font of rendering tests: DejaVu Sans (Debian's fonts-dejavu-core) at a fixed
// pixel size, so references do not follow the machine's font settings.
inline constexpr int kFixedFontPixelSize = 12;
QString fixedFontFamily();

// Sets the fixed font and the Fusion style on the running QApplication. Call once before any
// widget is made (initTestCase).
void useFixedRendering();

// The widget shown off screen at `size` and drawn into an image of device pixel ratio 1.
QImage renderImage(QWidget& widget, QSize size);

// Renders `widget` (see renderImage) and compares it with <referenceDir>/<name>.png. A pixel
// differs when a channel differs by more than the channel tolerance; the check passes while the
// share of differing pixels stays within the limit. Returns whether it passed; prints why not.
bool checkImage(QWidget& widget, QSize size, const QString& referenceDir, const QString& name);

// The share of pixels of two images of one size that differ beyond the channel tolerance.
double differingFraction(const QImage& actual, const QImage& expected);

// Adds the bool column "dark" with the rows "light" and "dark" to a data-driven slot.
void addThemeRows();
// "dark" or "light", for reference names.
QString themeName(bool dark);

}  // namespace sorvan::testkit
