#pragma once

#include <QObject>
#include <QSize>

#include "plotting/core/data_explorer/explorer_grid.h"

namespace sorvan::plot {

// The size every tile of one explorer has, set by the explorer's grid on each layout pass and
// followed by every tile.
class TileSize : public QObject
{
    Q_OBJECT

public:
    explicit TileSize(QSize size = kInitialTileSize, QObject* parent = nullptr)
        : QObject(parent), _size(size)
    {}

    QSize size() const noexcept { return _size; }

    // Notifies when the size changes.
    void setSize(QSize size)
    {
        if (size == _size) {
            return;
        }
        _size = size;
        emit changed(_size);
    }

signals:
    void changed(QSize size);

private:
    QSize _size;
};

}  // namespace sorvan::plot
