// The floor of the first picture of a map: what showing it takes with nothing in between. On a
// thread started first, one H5Dread of the whole dataset in its stored type, its lowest and
// highest value, and one pass through a 256-colour table into an image in the window's own pixel
// format; meanwhile a plain window (a QRasterWindow) shown at once; then that image blitted onto
// an area of the window, scaled without smoothing, painted and flushed as soon as it arrives. The
// large blocks are fresh mappings marked for transparent huge pages, as the explorer's are, and
// are not touched before they are written. Run by explorer_bench --first-picture, beside the
// explorer doing the same work.
//
//   first_picture_floor FILE DATASET [--area WxH]
//
// Prints "<step> @ <microseconds>" lines on the monotonic clock: "main", "window shown",
// "window exposed", "dataset opened" (before the values' block is mapped), "read", "min/max",
// "table pass", "on screen" (after the window's backing store was flushed with the image), then
// "area WxH".
#include <hdf5.h>
#include <sys/mman.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <limits>
#include <new>
#include <string>
#include <thread>
#include <type_traits>

#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRasterWindow>

#include "bench/bench_support.h"

namespace {

using sorvan::benchkit::printMark;

constexpr std::size_t kHuge = std::size_t{2} << 20;

// A block of fresh anonymous memory aligned to a huge page and marked for huge pages: with them
// given only on request, the first touch of 64 MiB otherwise costs more than the work on it.
class HugeBlock
{
public:
    explicit HugeBlock(std::size_t bytes) : _length((bytes + kHuge - 1) & ~(kHuge - 1))
    {
        void* raw = mmap(nullptr, _length + kHuge, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED) {
            throw std::bad_alloc();
        }
        const auto start = reinterpret_cast<std::uintptr_t>(raw);
        const std::uintptr_t aligned = (start + kHuge - 1) & ~(std::uintptr_t{kHuge} - 1);
        if (aligned > start) {
            munmap(raw, aligned - start);
        }
        const std::uintptr_t tail = start + _length + kHuge - (aligned + _length);
        if (tail > 0) {
            munmap(reinterpret_cast<void*>(aligned + _length), tail);
        }
        _data = reinterpret_cast<unsigned char*>(aligned);
        madvise(_data, _length, MADV_HUGEPAGE);
    }
    HugeBlock(const HugeBlock&) = delete;
    HugeBlock& operator=(const HugeBlock&) = delete;
    ~HugeBlock() { munmap(_data, _length); }

    unsigned char* data() const noexcept { return _data; }

private:
    std::size_t _length;
    unsigned char* _data = nullptr;
};

// The default colour map of a colour mesh, five stops from the lowest value to the highest,
// sampled at 256 points, as opaque 0xAARRGGBB words (the raster's own pixels).
std::array<std::uint32_t, 256> colourTable()
{
    constexpr std::array<std::uint32_t, 5> stops = {0xFFFCFDBF, 0xFFFC8961, 0xFFB73779, 0xFF51127C,
                                                    0xFF000004};
    std::array<std::uint32_t, 256> table{};
    for (int k = 0; k < 256; ++k) {
        const double x = k / 255.0 * 4.0;
        const int i = std::min(3, static_cast<int>(x));
        const double t = x - i;
        std::uint32_t out = 0;
        for (int shift : {0, 8, 16, 24}) {
            const double a = (stops[i] >> shift) & 0xFF;
            const double b = (stops[i + 1] >> shift) & 0xFF;
            out |= static_cast<std::uint32_t>(a + (b - a) * t) << shift;
        }
        table[k] = out | 0xFF000000u;
    }
    return table;
}

// Lowest and highest number (a NaN fails both compares), in four 16-byte vectors of lanes:
// the loop body is one load, one min and one max per vector, and no branch.
template <typename T>
void minMax(const T* v, std::int64_t count, T& lo, T& hi)
{
    typedef T Vector __attribute__((vector_size(16)));
    constexpr int kWidth = 16 / sizeof(T);
    constexpr int kVectors = 4;
    constexpr T kInf = std::numeric_limits<T>::infinity();
    Vector l[kVectors];
    Vector h[kVectors];
    for (int u = 0; u < kVectors; ++u) {
        for (int k = 0; k < kWidth; ++k) {
            l[u][k] = kInf;
            h[u][k] = -kInf;
        }
    }
    std::int64_t i = 0;
    for (; i + kVectors * kWidth <= count; i += kVectors * kWidth) {
        for (int u = 0; u < kVectors; ++u) {
            Vector x;
            std::memcpy(&x, v + i + u * kWidth, sizeof x);
            l[u] = x < l[u] ? x : l[u];
            h[u] = x > h[u] ? x : h[u];
        }
    }
    lo = kInf;
    hi = -kInf;
    for (int u = 0; u < kVectors; ++u) {
        for (int k = 0; k < kWidth; ++k) {
            lo = l[u][k] < lo ? l[u][k] : lo;
            hi = h[u][k] > hi ? h[u][k] : hi;
        }
    }
    for (; i < count; ++i) {
        lo = v[i] < lo ? v[i] : lo;
        hi = v[i] > hi ? v[i] : hi;
    }
}

// The image over its own huge-page block, which it frees with its last copy.
QImage hugeImage(std::int64_t rows, std::int64_t cols)
{
    auto* block = new HugeBlock(static_cast<std::size_t>(rows * cols) * 4);
    return QImage(
        block->data(), static_cast<int>(cols), static_cast<int>(rows),
        static_cast<qsizetype>(cols * 4), QImage::Format_RGB32,
        [](void* info) { delete static_cast<HugeBlock*>(info); }, block);
}

// The value's place in the colour table: NaN and anything outside the table land on its last
// entry + 1.
template <typename T>
int cellOf(T value, T lo, T scale)
{
    const T t = (value - lo) * scale;
    return t >= T(0) && t <= T(255) ? static_cast<int>(t) : 256;
}

// One row through the table: the places a 16-byte vector at a time, then the look-ups.
template <typename T>
void colourRowPortably(const T* in, std::uint32_t* out, std::int64_t cols, T lo, T scale,
                       const std::uint32_t* cells)
{
    using Index = std::conditional_t<sizeof(T) == 4, std::int32_t, std::int64_t>;
    typedef T Vector __attribute__((vector_size(16)));
    typedef Index Places __attribute__((vector_size(16)));
    constexpr int kWidth = 16 / sizeof(T);
    Vector low;
    Vector times;
    Vector beyond;
    for (int k = 0; k < kWidth; ++k) {
        low[k] = lo;
        times[k] = scale;
        beyond[k] = T(256);
    }
    std::int64_t c = 0;
    for (; c + kWidth <= cols; c += kWidth) {
        Vector x;
        std::memcpy(&x, in + c, sizeof x);
        const Vector t = (x - low) * times;
        // Out of the table before the conversion, which is undefined for NaN.
        const Vector inside = (t >= T(0)) & (t <= T(255)) ? t : beyond;
        const Places k = __builtin_convertvector(inside, Places);
        for (int j = 0; j < kWidth; ++j) {
            out[c + j] = cells[k[j]];
        }
    }
    for (; c < cols; ++c) {
        out[c] = cells[cellOf(in[c], lo, scale)];
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define FLOOR_AVX2 1

// The same with AVX2, as the explorer colours where the processor has it: the places of eight
// floats at a time, looked up in one gather. Returns how many it went through.
__attribute__((target("avx2"))) std::int64_t colourGathered(const float* in, std::uint32_t* out,
                                                            std::int64_t cols, float lo,
                                                            float scale, const std::uint32_t* cells)
{
    const __m256 low = _mm256_set1_ps(lo);
    const __m256 times = _mm256_set1_ps(scale);
    const __m256 zero = _mm256_setzero_ps();
    const __m256 top = _mm256_set1_ps(255.0f);
    const __m256 beyond = _mm256_set1_ps(256.0f);
    const auto* table = reinterpret_cast<const int*>(cells);
    std::int64_t c = 0;
    for (; c + 8 <= cols; c += 8) {
        const __m256 t = _mm256_mul_ps(_mm256_sub_ps(_mm256_loadu_ps(in + c), low), times);
        const __m256 inside =
            _mm256_and_ps(_mm256_cmp_ps(t, zero, _CMP_GE_OQ), _mm256_cmp_ps(t, top, _CMP_LE_OQ));
        const __m256i k = _mm256_cvttps_epi32(_mm256_blendv_ps(beyond, t, inside));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + c),
                            _mm256_i32gather_epi32(table, k, 4));
    }
    return c;
}

#endif

template <typename T>
void colourRow(const T* in, std::uint32_t* out, std::int64_t cols, T lo, T scale,
               const std::uint32_t* cells)
{
    std::int64_t done = 0;
#ifdef FLOOR_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if constexpr (std::is_same_v<T, float>) {
        if (avx2) {
            done = colourGathered(in, out, cols, lo, scale, cells);
        }
    }
#endif
    colourRowPortably(in + done, out + done, cols - done, lo, scale, cells);
}

template <typename T>
QImage picture(const unsigned char* raw, std::int64_t rows, std::int64_t cols)
{
    const T* v = reinterpret_cast<const T*>(raw);
    T lo = 0;
    T hi = 0;
    minMax(v, rows * cols, lo, hi);
    printMark("min/max");
    const std::array<std::uint32_t, 256> table = colourTable();
    // In the stored type; past the table's end is black.
    const T scale = hi > lo ? T(255) / (hi - lo) : T(0);
    std::array<std::uint32_t, 257> cells{};
    std::copy(table.begin(), table.end(), cells.begin());
    cells[256] = 0xFF000000u;
    QImage image = hugeImage(rows, cols);
    // bits() of an image over a buffer it was given does not detach.
    auto* const pixels = reinterpret_cast<std::uint32_t*>(image.bits());
    for (std::int64_t r = 0; r < rows; ++r) {
        // The top image row is the last data row.
        colourRow(v + r * cols, pixels + (rows - 1 - r) * cols, cols, lo, scale, cells.data());
    }
    printMark("table pass");
    return image;
}

QImage readPicture(const std::string& path, const std::string& dataset)
{
    const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
    const hid_t d = H5Dopen2(file, dataset.c_str(), H5P_DEFAULT);
    const hid_t stored = H5Dget_type(d);
    const hid_t type = H5Tget_native_type(stored, H5T_DIR_ASCEND);
    const hid_t space = H5Dget_space(d);
    hsize_t dims[2] = {0, 0};
    const bool usable = H5Sget_simple_extent_ndims(space) == 2 && H5Tget_class(type) == H5T_FLOAT &&
                        H5Sget_simple_extent_dims(space, dims, nullptr) == 2;
    const std::size_t size = H5Tget_size(type);
    QImage image;
    if (usable) {
        printMark("dataset opened");
        // Not touched before: the read writes every byte.
        const HugeBlock raw(dims[0] * dims[1] * size);
        if (H5Dread(d, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, raw.data()) >= 0) {
            printMark("read");
            const auto rows = static_cast<std::int64_t>(dims[0]);
            const auto cols = static_cast<std::int64_t>(dims[1]);
            image = size == 4 ? picture<float>(raw.data(), rows, cols)
                              : picture<double>(raw.data(), rows, cols);
        }
    }
    H5Sclose(space);
    H5Tclose(type);
    H5Tclose(stored);
    H5Dclose(d);
    H5Fclose(file);
    return image;
}

class FloorWindow : public QRasterWindow
{
public:
    explicit FloorWindow(QSize area) : _area(area) {}

    // Paints and flushes at once: QWindow::requestUpdate would wait for the platform's next
    // update slot. A window not yet exposed paints on its expose.
    void showPicture(QImage image)
    {
        _image = std::move(image);
        update();
        if (isExposed()) {
            QEvent request(QEvent::UpdateRequest);
            event(&request);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(QRect(QPoint(0, 0), size()), Qt::white);
        if (!_image.isNull()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
            painter.drawImage(QRect(QPoint(0, 0), _area), _image);
            _painted = true;
        }
    }

    bool event(QEvent* e) override
    {
        // Before the expose is handled: with the picture there, it paints it.
        if (e->type() == QEvent::Expose && isExposed() && !_exposed) {
            _exposed = true;
            printMark("window exposed");
        }
        const bool handled = QRasterWindow::event(e);
        // The paint and the flush happen inside these.
        if (_painted && !_done &&
            (e->type() == QEvent::UpdateRequest || e->type() == QEvent::Expose ||
             e->type() == QEvent::Paint)) {
            _done = true;
            printMark("on screen");
            std::printf("area %dx%d\n", _area.width(), _area.height());
            std::fflush(stdout);
            // Not quit(): that closes the window, and an expose still queued for it would flush
            // a window without its platform window.
            QCoreApplication::exit(0);
        }
        return handled;
    }

private:
    QSize _area;
    QImage _image;
    bool _exposed = false;
    bool _painted = false;
    bool _done = false;
};

}  // namespace

int main(int argc, char** argv)
{
    printMark("main");
    if (argc < 3) {
        std::fprintf(stderr, "usage: first_picture_floor FILE DATASET [--area WxH]\n");
        return 2;
    }
    QSize area(1000, 700);
    for (int i = 3; i + 1 < argc; ++i) {
        int w = 0;
        int h = 0;
        if (std::strcmp(argv[i], "--area") == 0 && std::sscanf(argv[i + 1], "%dx%d", &w, &h) == 2) {
            area = QSize(w, h);
        }
    }
    // The read needs nothing of the window: it starts first, and waits for the window only to
    // hand its picture over.
    const std::string path = argv[1];
    const std::string dataset = argv[2];
    std::promise<FloorWindow*> shown;
    std::thread reader([&path, &dataset, window = shown.get_future()]() mutable {
        QImage image = readPicture(path, dataset);
        if (image.isNull()) {
            std::fprintf(stderr, "the dataset %s could not be read as a 2-D float map\n",
                         dataset.c_str());
            std::exit(1);
        }
        FloorWindow* to = window.get();
        QMetaObject::invokeMethod(
            to, [to, image = std::move(image)] { to->showPicture(image); }, Qt::QueuedConnection);
    });
    QGuiApplication app(argc, argv);
    FloorWindow window(area);
    window.resize(1300, 860);
    window.show();
    printMark("window shown");
    shown.set_value(&window);
    const int status = app.exec();
    reader.join();
    return status;
}
