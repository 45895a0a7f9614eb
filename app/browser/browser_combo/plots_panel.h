#pragma once

#include "app/core/models/dataset_db.h"
#include "app/core/models/file_db.h"
#include "common/cut_text.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>

class QLabel;
class QPropertyAnimation;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace sorvan::plot {
class MessageLabel;
}

namespace sorvan::app {

class FileSelectionWidget;
class JsonExplorerWidget;
class JsonSidePanel;
class ServiceReader;

// The content of one dataset tab: the header with the copy menu, the file chips when the
// dataset has several data file versions, the plots of the chosen data file, and the JSON side
// panel that slides in from the right edge over the plots and can be resized. Everything stays
// as the user left it while the tab is hidden.
class PlotsPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSlideMs = 250;

    // `service` is asked for file records while files are downloaded; it must outlive the panel.
    PlotsPanel(DatasetDB dataset, ServiceReader& service, QWidget* parent = nullptr);
    ~PlotsPanel() override;

    const DatasetDB& dataset() const { return _dataset; }

    // The header.
    QLabel* titleLabel() const { return _title; }
    QLabel* collectedLabel() const { return _collected; }
    QToolButton* copyButton() const { return _copy; }
    // Null unless the dataset has two or more data file versions.
    FileSelectionWidget* fileSelection() const { return _files; }

    // The data file on disk that is plotted; none before the lookup ended or without one.
    const std::optional<std::string>& fileToPlot() const { return _fileToPlot; }
    // The version plotted (null when none).
    const FileDBPtr& plottedFile() const { return _plotted; }
    // What the plot area shows: the plots, "No File found." or the wait for a file.
    QWidget* plots() const;
    QLabel* noFileLabel() const;
    bool isWaitingForFile() const;
    // What the wait for a file says.
    QLabel* waitingLabel() const;

    // Plots this version, downloading it first when it is not on disk. A failure keeps the
    // plots shown and says why in a snack bar.
    void plotFile(const FileDBPtr& version);

    // The JSON side panel.
    JsonSidePanel* sidePanel() const { return _side; }
    JsonExplorerWidget* jsonExplorer() const;
    bool jsonPanelOpen() const { return _jsonPanelOpen; }
    void setJsonPanelOpen(bool open);
    // The panel's own width; the width shown (never more than the panel leaves beside the
    // handle); where the side panel rests once its slide has ended.
    double jsonPanelWidth() const { return _jsonPanelWidth; }
    double shownJsonPanelWidth() const;
    QRect sidePanelTarget() const;

signals:
    // The plots now show another file (or none).
    void fileToPlotChanged();
    // A file could not be had for the plots.
    void plotFailed(const QString& message);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Access;
    void buildHeader(QWidget* parent, QVBoxLayout* column);
    void showPlotsOf(const FileDBPtr& version, const std::string& path);
    void showNoFile(const Sentence& why);
    void showWaiting(const Sentence& text);
    void placeSidePanel(bool animated);
    void onResizeDragged(double dx);

    DatasetDB _dataset;
    ServiceReader& _service;
    std::optional<std::string> _fileToPlot;
    FileDBPtr _plotted;
    FileDBPtr _pending;
    int _plotGeneration = 0;
    bool _jsonPanelOpen = false;
    double _jsonPanelWidth;
    bool _focusedOnce = false;

    QLabel* _title = nullptr;
    QLabel* _collected = nullptr;
    QToolButton* _copy = nullptr;
    FileSelectionWidget* _files = nullptr;
    QStackedWidget* _plotArea = nullptr;
    plot::MessageLabel* _noFile = nullptr;
    QWidget* _waiting = nullptr;
    plot::MessageLabel* _waitingText = nullptr;
    QPointer<QWidget> _explorer;
    JsonSidePanel* _side = nullptr;
    QPropertyAnimation* _slide = nullptr;
};

}  // namespace sorvan::app
