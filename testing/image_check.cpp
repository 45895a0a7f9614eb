/*
 * Draws widgets into images at a fixed font, style and size and compares them with PNG references.
 * checkImage renders through renderImage, then either writes the reference or loads it, checks the
 * sizes and measures differingFraction. channelsDiffer is the one per-pixel test behind both the
 * fraction and the red difference image, so the two agree. On a failure the actual image, and for
 * a mismatch a difference image, go to failureFolder and the reason goes out through qWarning.
 */
#include "testing/image_check.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QFontInfo>
#include <QStyleFactory>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace sorvan::testkit {

namespace {

// The one place of the tolerance: anti-aliasing and gradients may move a channel a little, and a
// few pixels may change with the font rasteriser; a moved or missing control changes far more.
constexpr int kChannelTolerance = 48;
// A share of pixels, not a percent: 0.003 lets 1512 of the 504000 pixels of a 900x560 rendering
// differ, and the failure message shows it as 0.30 %.
constexpr double kDifferingFractionLimit = 0.003;

bool channelsDiffer(QRgb a, QRgb b)
{
    // Only the largest channel difference counts, so qRgb(100,100,100) against qRgb(100,160,100)
    // differs (60 > 48).
    const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                            std::abs(qBlue(a) - qBlue(b))});
    return d > kChannelTolerance;
}

// Walks the rows of the expected image only; checkImage calls it after the sizes matched, so the
// actual image's scanlines have the same length.
QImage differenceImage(const QImage& actual, const QImage& expected)
{
    QImage out(expected.size(), QImage::Format_RGB32);
    for (int y = 0; y < expected.height(); ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
        const auto* pe = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        auto* po = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < expected.width(); ++x) {
            // Maps gray 0..255 onto 192..255, so the reference stays readable as a pale backdrop
            // and a pure red differing pixel stands out.
            const int faded = 192 + qGray(pe[x]) / 4;
            po[x] = channelsDiffer(pa[x], pe[x]) ? qRgb(255, 0, 0) : qRgb(faded, faded, faded);
        }
    }
    return out;
}

QString failureFolder()
{
    QString folder = qEnvironmentVariable("SORVAN_IMAGE_FAILURES");
    if (folder.isEmpty()) {
        folder = QDir::tempPath() + QStringLiteral("/sorvan-image-failures");
    }
    QDir().mkpath(folder);
    return QDir(folder).absolutePath();
}

bool fail(const QString& message)
{
    qWarning("%s", qPrintable(message));
    return false;
}

}  // namespace

QString fixedFontFamily()
{
    return QStringLiteral("DejaVu Sans");
}

void useFixedRendering()
{
    QFont font(fixedFontFamily());
    font.setPixelSize(kFixedFontPixelSize);
    font.setStyleHint(QFont::SansSerif);
    QApplication::setFont(font);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // QFontInfo gives the family Qt actually matched; a substitute only warns, and the renderings
    // will then not match references made with the fixed font.
    if (QFontInfo(font).family() != fixedFontFamily()) {
        qWarning("the rendering font %s is not installed (package fonts-dejavu-core)",
                 qPrintable(fixedFontFamily()));
    }
}

QImage renderImage(QWidget& widget, QSize size)
{
    // With WA_DontShowOnScreen, show() lays out and polishes without a visible window;
    // processEvents handles the resulting events before drawing.
    widget.setAttribute(Qt::WA_DontShowOnScreen);
    widget.resize(size);
    widget.show();
    QCoreApplication::processEvents();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // Ratio 1 keeps the image exactly `size` pixels whatever the screen's scaling, so references
    // compare pixel for pixel.
    image.setDevicePixelRatio(1.0);
    image.fill(Qt::transparent);
    widget.render(&image);
    return image.convertToFormat(QImage::Format_RGB32);
}

double differingFraction(const QImage& actual, const QImage& expected)
{
    // The loops walk the size of `a` and assume `b` has it too.
    const QImage a = actual.convertToFormat(QImage::Format_RGB32);
    const QImage b = expected.convertToFormat(QImage::Format_RGB32);
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            differing += channelsDiffer(pa[x], pb[x]) ? 1 : 0;
        }
    }
    return double(differing) / (double(a.width()) * a.height());
}

bool checkImage(QWidget& widget, QSize size, const QString& referenceDir, const QString& name)
{
    const QImage actual = renderImage(widget, size);
    const QString reference = referenceDir + QLatin1Char('/') + name + QStringLiteral(".png");
    // Only the exact value 1 turns this on; it writes and passes without comparing, even over an
    // existing reference.
    if (qEnvironmentVariable("SORVAN_UPDATE_REFERENCES") == QLatin1String("1")) {
        QDir().mkpath(referenceDir);
        if (!actual.save(reference)) {
            return fail(QStringLiteral("%1: could not write %2").arg(name, reference));
        }
        qInfo("%s: reference written to %s", qPrintable(name), qPrintable(reference));
        return true;
    }
    const QString base = failureFolder() + QLatin1Char('/') + name;
    const QString actualPath = base + QStringLiteral("-actual.png");
    // A missing or unreadable file loads as a null QImage, and the conversion keeps it null.
    const QImage expected = QImage(reference).convertToFormat(QImage::Format_RGB32);
    if (expected.isNull()) {
        actual.save(actualPath);
        return fail(QStringLiteral("%1: no reference %2 (SORVAN_UPDATE_REFERENCES=1 writes it); "
                                   "actual image: %3")
                        .arg(name, reference, actualPath));
    }
    // Checked before measuring, since differingFraction and differenceImage index both images with
    // one size.
    if (expected.size() != actual.size()) {
        actual.save(actualPath);
        return fail(QStringLiteral("%1: the reference is %2x%3, the rendering %4x%5; actual "
                                   "image: %6")
                        .arg(name)
                        .arg(expected.width())
                        .arg(expected.height())
                        .arg(actual.width())
                        .arg(actual.height())
                        .arg(actualPath));
    }
    const double fraction = differingFraction(actual, expected);
    if (fraction <= kDifferingFractionLimit) {
        return true;
    }
    const QString differencePath = base + QStringLiteral("-difference.png");
    actual.save(actualPath);
    differenceImage(actual, expected).save(differencePath);
    return fail(QStringLiteral("%1: %2 % of the pixels differ from %3 (at most %4 % may); "
                               "actual image: %5, difference image: %6")
                    .arg(name)
                    .arg(fraction * 100, 0, 'f', 2)
                    .arg(reference)
                    .arg(kDifferingFractionLimit * 100, 0, 'f', 2)
                    .arg(actualPath, differencePath));
}

void addThemeRows()
{
    // QFETCH(bool, dark) reads this column; the row names become QtTest's data tags.
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

QString themeName(bool dark)
{
    return dark ? QStringLiteral("dark") : QStringLiteral("light");
}

}  // namespace sorvan::testkit
