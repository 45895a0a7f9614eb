#pragma once

#include "app/core/browser_combo/opened_datasets_notifier.h"

#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <vector>

class QHBoxLayout;
class QLabel;
class QPropertyAnimation;
class QScrollArea;
class QStackedWidget;

namespace sorvan::app {

class IconButton;

namespace detail {

// One tab of the strip: the dataset's name, fading out when too long, and a close button. A
// click chooses it, the middle button alone closes it.
class DatasetTab : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 100;
    static constexpr int kHeight = 30;

    DatasetTab(OpenedDatasetPtr entry, QWidget* parent = nullptr);

    const OpenedDatasetPtr& entry() const { return _entry; }
    IconButton* closeButton() const { return _close; }
    QString name() const { return _name; }
    // Marked as the selected tab; `onStrip` paints the mark in the strip's colour (live view).
    void setMarked(bool marked, bool onStrip);
    bool isMarked() const { return _marked; }

signals:
    void chosen();
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    OpenedDatasetPtr _entry;
    QString _name;
    IconButton* _close;
    bool _marked = false;
    bool _markOnStrip = false;
};

}  // namespace detail

// The tab area of the browser page: a strip with the live button and one tab per opened
// dataset above the current tab's content. Every tab's content stays alive while hidden. The
// wheel over the tabs steps through them, the right button alone offers "Close All", and the
// strip scrolls so that the chosen tab is centred in the strip's own width.
class MultiTab : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kStripHeight = 30;
    static constexpr int kScrollMs = 200;

    explicit MultiTab(OpenedDatasetsNotifier& opened, QWidget* parent = nullptr);
    ~MultiTab() override;

    OpenedDatasetsNotifier& openedDatasets() const { return _opened; }
    IconButton* liveButton() const { return _live; }
    QScrollArea* tabBar() const { return _scroll; }
    int tabCount() const { return static_cast<int>(_tabs.size()); }
    detail::DatasetTab* tab(int index) const { return _tabs.at(index); }
    // The index of the selected tab; -1 when none.
    int selectedIndex() const;
    QStackedWidget* body() const { return _body; }
    QLabel* liveText() const { return _liveText; }
    bool showsLiveView() const;
    // The open "Close All" menu, or null.
    QMenu* closeAllMenu() const { return _menu; }
    // Where the strip is scrolled to, and where its running animation ends.
    int stripOffset() const;
    int stripTargetOffset() const;

    void buildLiveTab();
    void chooseTab(int index);
    void closeAllTabs();
    // Pops the "Close All" menu up at a global position.
    void onRightClick(const QPoint& globalPos);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void onOpenedChanged();
    void rebuildTabs();
    void updateMarks();
    void showCurrentContent();
    void scrollToSelectedTab(int index);
    void handleTabSelection(int index);
    void removeTab(const OpenedDatasetPtr& entry);
    void applyColors();

    OpenedDatasetsNotifier& _opened;
    // The tab area's copies of the notifier's state, refreshed on each notification.
    std::vector<OpenedDatasetPtr> _entries;
    OpenedDatasetPtr _current;
    bool _liveTabSelected = true;

    QWidget* _strip;
    QWidget* _liveBox;
    IconButton* _live;
    QScrollArea* _scroll;
    QWidget* _row;
    QHBoxLayout* _rowLayout;
    std::vector<detail::DatasetTab*> _tabs;
    QStackedWidget* _body;
    QLabel* _liveText;
    QPropertyAnimation* _scrollAnimation;
    QPointer<QMenu> _menu;
};

}  // namespace sorvan::app
