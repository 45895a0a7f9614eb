// The loading spinner when memory runs out on the window's thread, as it does when a read on
// another thread has taken all there is: the frame is skipped and the text below says so.

#include <atomic>
#include <cstdlib>
#include <new>

#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QtTest>

#include "plotting/widgets/graph_widget/loading_indicator.h"

namespace {

// While set, every allocation of the process fails.
std::atomic<bool> g_failAllocations{false};

// Sets the flag as the spinner's paint event is delivered, so that only the paint meets it.
class FailAllocationsInPaint : public QObject
{
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            g_failAllocations = true;
        }
        return false;
    }
};

// Without the window's background, so that only the arc draws.
constexpr QWidget::RenderFlags kArcOnly{};

bool drawn(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).alpha() > 0) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

void* operator new(std::size_t size)
{
    if (g_failAllocations.load(std::memory_order_relaxed)) {
        throw std::bad_alloc();
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

class LoadingSpinnerTest : public QObject
{
    Q_OBJECT

private slots:
    // The uncaught std::bad_alloc of a spinner's paint ended the program.
    void aFrameWithoutMemoryIsSkippedAndSaidInWords()
    {
        QWidget* view = sorvan::plot::createLoadingIdicator(QStringLiteral("Dowloading data ..."));
        auto* spinner = view->findChild<sorvan::plot::LoadingSpinner*>();
        auto* label = view->findChild<QLabel*>();
        QVERIFY(spinner != nullptr && label != nullptr);
        QImage image(spinner->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        spinner->render(&image, QPoint(), QRegion(), kArcOnly);
        QCOMPARE(label->text(), QStringLiteral("Dowloading data ..."));
        QVERIFY(drawn(image));

        FailAllocationsInPaint filter;
        spinner->installEventFilter(&filter);
        QImage skipped(spinner->size(), QImage::Format_ARGB32_Premultiplied);
        skipped.fill(Qt::transparent);
        bool escaped = false;
        try {
            spinner->render(&skipped, QPoint(), QRegion(), kArcOnly);
        } catch (const std::bad_alloc&) {
            escaped = true;
        }
        g_failAllocations = false;
        spinner->removeEventFilter(&filter);
        QVERIFY(!escaped);
        QCOMPARE(label->text(), sorvan::plot::LoadingSpinner::lackOfMemoryWords());
        QVERIFY(!drawn(skipped));

        // Memory back: the next frame is drawn.
        spinner->render(&skipped, QPoint(), QRegion(), kArcOnly);
        QVERIFY(drawn(skipped));
        delete view;
    }
};

QTEST_MAIN(LoadingSpinnerTest)
#include "loading_spinner_test.moc"
