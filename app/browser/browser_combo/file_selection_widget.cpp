/*
 * Paints file chips and lays them out in a wrapping flow. FileSelectionWidget groups the given
 * file versions by uuid, makes one FileChip per group, and highlights the chip of the first file.
 * A chip emits selected with its chosen version on a left click or a drop-down pick. The widget
 * re-emits that as fileSelected and then moves the highlight with select, which also sets the
 * chosen version in that chip. A chip with one version has no combo box and paints a single
 * rounded box; the others paint a name box joined to a version box.
 */
#include "app/browser/browser_combo/file_selection_widget.h"

#include "app/browser/searchbar/flow_layout.h"
#include "app/core/console.h"
#include "app/shell/drop_arrow.h"
#include "app/shell/icons.h"
#include "app/shell/theme_palette.h"
#include "common/bounded_text.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>

#include <algorithm>
#include <stdexcept>

namespace sorvan::app {

namespace {

constexpr int kOuterMargin = 3;
constexpr int kTextPadding = 10;
// Width painted for the version box; the combo box is 4 px narrower and is placed 2 px inside it,
// so the painted border shows around it.
constexpr int kVersionBoxWidth = 48;
constexpr double kRadius = 5;
constexpr int kArrowSize = 15;
// A longer name is cut in the middle on its chip (its tool tip has it): a chip as wide as a long
// name made the window wider.
constexpr int kMaxNameWidth = 320;

// A name of the service, measured and painted by every layout of the chip: bounded.
QString nameOf(const FileDBPtr& f)
{
    return boundedText(QString::fromStdString(f->name()));
}

// A box with the left and/or right corners rounded.
QPainterPath sideRoundedBox(const QRectF& r, bool roundLeft, bool roundRight)
{
    QPainterPath path;
    // A radius of zero on a side turns its quadTo calls into square corners, so one path builder
    // serves both rounded and square sides.
    const double left = roundLeft ? kRadius : 0;
    const double right = roundRight ? kRadius : 0;
    path.moveTo(r.left() + left, r.top());
    path.lineTo(r.right() - right, r.top());
    path.quadTo(r.right(), r.top(), r.right(), r.top() + right);
    path.lineTo(r.right(), r.bottom() - right);
    path.quadTo(r.right(), r.bottom(), r.right() - right, r.bottom());
    path.lineTo(r.left() + left, r.bottom());
    path.quadTo(r.left(), r.bottom(), r.left(), r.bottom() - left);
    path.lineTo(r.left(), r.top() + left);
    path.quadTo(r.left(), r.top(), r.left() + left, r.top());
    path.closeSubpath();
    return path;
}

}  // namespace

FileChip::FileChip(std::vector<FileDBPtr> fileList, bool isSelected, QWidget* parent)
    : QWidget(parent), _fileList(std::move(fileList)), _isSelected(isSelected)
{
    // The empty case is rejected here, before front() is used below and in every later method.
    if (_fileList.empty()) {
        throw std::invalid_argument("FileChip: no file versions");
    }
    for (const FileDBPtr& f : _fileList) {
        if (f->uuid() != _fileList.front()->uuid()) {
            throw std::invalid_argument("Inconsistent UUIDs in fileList");
        }
    }
    // A stable sort by version id gives the drop-down its V0, V1, ... order; entries with equal
    // ids keep their given order.
    std::stable_sort(
        _fileList.begin(), _fileList.end(),
        [](const FileDBPtr& a, const FileDBPtr& b) { return a->versionId() < b->versionId(); });
    setCursor(Qt::PointingHandCursor);
    setToolTip(boundedText(QString::fromStdString(_fileList.front()->filename())));
    if (_fileList.size() > 1) {
        _versions = new QComboBox(this);
        _versions->setObjectName(QStringLiteral("versionBox"));
        for (int i = 0; i < static_cast<int>(_fileList.size()); ++i) {
            _versions->addItem(versionLabel(i));
        }
        QFont small = _versions->font();
        small.setPixelSize(10);
        _versions->setFont(small);
        _versions->setFixedSize(kVersionBoxWidth - 4, kHeight - 6);
        addDropArrow(_versions, kArrowSize);
        _versions->setCursor(Qt::ArrowCursor);
        // activated fires only on the user's choice, so the setCurrentIndex in setChosenVersion
        // does not emit selected again.
        connect(_versions, &QComboBox::activated, this, [this](int index) {
            _chosen = index;
            emit selected(chosenVersion());
        });
    }
    // The size is fixed only after the combo box exists, because sizeHint adds kVersionBoxWidth
    // only when _versions is set.
    setFixedSize(sizeHint());
    if (_versions) {
        _versions->move(width() - kOuterMargin - kVersionBoxWidth + 2, 3);
    }
    applyColors();
}

int FileChip::nameWidth() const
{
    // Example: a 500 px name is capped at 320 and becomes 340 with padding; sizeHint then adds 6
    // of outer margin and 48 when there are versions, 394 in all.
    return std::min(fontMetrics().horizontalAdvance(nameOf(_fileList.front())), kMaxNameWidth) +
           2 * kTextPadding;
}

QSize FileChip::sizeHint() const
{
    return {2 * kOuterMargin + nameWidth() + (_versions ? kVersionBoxWidth : 0), kHeight};
}

QRect FileChip::nameBox() const
{
    return {kOuterMargin, 0, nameWidth(), kHeight};
}

void FileChip::setChosenVersion(const FileDB& version)
{
    for (int i = 0; i < static_cast<int>(_fileList.size()); ++i) {
        // Matching is by version id only; a version not in this chip's list leaves _chosen
        // unchanged.
        if (_fileList[i]->versionId() == version.versionId()) {
            _chosen = i;
            if (_versions) {
                _versions->setCurrentIndex(i);
            }
            return;
        }
    }
}

void FileChip::setSelected(bool selected)
{
    if (_isSelected != selected) {
        _isSelected = selected;
        applyColors();
        update();
    }
}

void FileChip::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        applyColors();
    }
}

void FileChip::applyColors()
{
    // Only the combo box needs a style sheet; the rest of the chip is painted in paintEvent with
    // the current scheme.
    if (!_versions) {
        return;
    }
    const ColorScheme& s = currentColorScheme();
    const QColor background = _isSelected ? s.surfaceVariant : s.surface;
    _versions->setStyleSheet(
        QStringLiteral("QComboBox#versionBox { border: none; background: %1; color: %2;"
                       " padding-left: 6px; font-size: 10px; }"
                       "QComboBox#versionBox::drop-down { border: none; width: 15px; }"
                       "QComboBox#versionBox::down-arrow { image: none; }"
                       "QComboBox#versionBox QAbstractItemView { font-size: 10px; }"
                       "QComboBox#versionBox QAbstractItemView::item { min-height: 20px; }")
            .arg(background.name(), s.onSurface.name()));
}

void FileChip::paintEvent(QPaintEvent*)
{
    const ColorScheme& s = currentColorScheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor background = _isSelected ? s.surfaceVariant : s.surface;
    const QColor border = s.outlineVariant;
    const bool single = !_versions;
    // A half-pixel inset keeps the 1 px antialiased border on pixel centres, so it draws sharp.
    const QRectF name = QRectF(nameBox()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The right corners are rounded only when no version box continues the chip on that side.
    const QPainterPath nameBoxPath = sideRoundedBox(name, true, single);
    p.fillPath(nameBoxPath, background);
    p.setPen(QPen(border, 1));
    p.drawPath(nameBoxPath);
    if (_versions) {
        const QRectF versions(name.right(), name.top(), kVersionBoxWidth, name.height());
        const QPainterPath box = sideRoundedBox(versions, false, true);
        p.fillPath(box, background);
        // Top, right and bottom: the name box's border is the left one.
        p.setPen(QPen(border, 1));
        p.drawPath(box);
    }
    p.setPen(s.onSurface);
    const QString text = nameOf(_fileList.front());
    // The name is elided in the middle only when it is wider than kMaxNameWidth, which matches the
    // width nameWidth reserved for it.
    p.drawText(nameBox(), Qt::AlignCenter,
               fontMetrics().horizontalAdvance(text) <= kMaxNameWidth
                   ? text
                   : fontMetrics().elidedText(text, Qt::ElideMiddle, kMaxNameWidth));
}

void FileChip::mousePressEvent(QMouseEvent* event)
{
    // Only the left button selects; other buttons go on to QWidget's handling.
    if (event->button() == Qt::LeftButton) {
        emit selected(chosenVersion());
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

FileSelectionWidget::FileSelectionWidget(std::vector<FileDBPtr> files, QWidget* parent)
    : QWidget(parent), _groups(groupFilesByUuid(files))
{
    QStringList names;
    for (const FileDBPtr& f : files) {
        names << nameOf(f);
    }
    consoleTrace(QStringLiteral("file list [") + names.join(QStringLiteral(", ")) +
                 QLatin1Char(']'));
    // With no files, _selected stays null and no chip is highlighted.
    _selected = files.empty() ? nullptr : files.front();
    auto* flow = new FlowLayout(kGap, kGap, this);
    flow->setContentsMargins(10, 0, 10, 0);
    for (const FileGroup& group : _groups) {
        const bool isSelected = _selected && group.uuid == _selected->uuid();
        auto* chip = new FileChip(group.versions, isSelected, this);
        if (isSelected) {
            // The highlighted chip shows the selected version in its drop-down instead of its
            // lowest one.
            chip->setChosenVersion(*_selected);
        }
        connect(chip, &FileChip::selected, this, [this](const FileDBPtr& version) {
            // A local copy, so select still has the version after the receivers of fileSelected
            // have run.
            const FileDBPtr chosen = version;
            emit fileSelected(chosen);
            select(chosen);
        });
        flow->addWidget(chip);
        _chips.push_back(chip);
    }
}

void FileSelectionWidget::select(const FileDBPtr& version)
{
    // A null version is ignored, and the current highlight stays.
    if (!version) {
        return;
    }
    _selected = version;
    for (FileChip* chip : _chips) {
        // Each chip is matched by its first version's uuid; all its versions share that uuid, as
        // the FileChip constructor enforces.
        const bool mine = chip->fileList().front()->uuid() == version->uuid();
        chip->setSelected(mine);
        if (mine) {
            chip->setChosenVersion(*version);
        }
    }
}

}  // namespace sorvan::app
