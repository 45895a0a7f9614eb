#pragma once

#include "app/core/browser_combo/file_groups.h"
#include "app/core/models/file_db.h"

#include <QWidget>

#include <vector>

class QComboBox;

namespace sorvan::app {

class FlowLayout;

// One data file of a dataset's file chips: its name and, when it has several versions, a
// drop-down of them ("V0", "V1", ... by position, lowest version id first). A click on the chip,
// or a version chosen in its drop-down, selects that version.
class FileChip : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 30;

    // Throws std::invalid_argument "Inconsistent UUIDs in fileList" when the versions are not
    // all of one file.
    FileChip(std::vector<FileDBPtr> fileList, bool isSelected, QWidget* parent = nullptr);

    const std::vector<FileDBPtr>& fileList() const { return _fileList; }
    // The version the chip stands for now (the drop-down's choice).
    const FileDBPtr& chosenVersion() const { return _fileList.at(_chosen); }
    void setChosenVersion(const FileDB& version);
    bool isSelected() const { return _isSelected; }
    void setSelected(bool selected);
    // Null for a file with a single version.
    QComboBox* versionBox() const { return _versions; }
    QRect nameBox() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void selected(const FileDBPtr& version);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    int nameWidth() const;
    void applyColors();

    std::vector<FileDBPtr> _fileList;
    int _chosen = 0;
    bool _isSelected = false;
    QComboBox* _versions = nullptr;
};

// The file chips of a plots panel: one chip per data file of the dataset, wrapping onto further
// lines. The selected version's chip is highlighted and its drop-down shows that version.
class FileSelectionWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kGap = 10;

    // `files`: the dataset's data file versions, in its order; the first one starts selected.
    explicit FileSelectionWidget(std::vector<FileDBPtr> files, QWidget* parent = nullptr);

    const std::vector<FileGroup>& groupedFiles() const { return _groups; }
    const FileDBPtr& selectedFile() const { return _selected; }
    // Moves the highlight to the version's chip without reporting it.
    void select(const FileDBPtr& version);
    int chipCount() const { return static_cast<int>(_chips.size()); }
    FileChip* chip(int index) const { return _chips.at(index); }

signals:
    // A chip reported a version; emitted before the highlight moves to it.
    void fileSelected(const FileDBPtr& version);

private:
    std::vector<FileGroup> _groups;
    std::vector<FileChip*> _chips;
    FileDBPtr _selected;
};

}  // namespace sorvan::app
