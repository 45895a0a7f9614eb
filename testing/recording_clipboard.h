#pragma once

// Header only, for tests that link the plot views.

#include <QString>
#include <QStringList>

#include "plotting/widgets/graph_widget/plot_clipboard.h"

namespace sorvan::testkit {

// A clipboard for the plots that records what it was given; `takesFiles` false stands for a
// platform that refuses file lists.
class RecordingClipboard : public plot::PlotClipboard
{
public:
    explicit RecordingClipboard(bool takesFiles = true) : _takesFiles(takesFiles) {}
    bool setFileList(const QStringList& paths) override
    {
        files = paths;
        return _takesFiles;
    }
    void setText(const QString& value) override { text = value; }

    QStringList files;
    QString text;

private:
    bool _takesFiles;
};

}  // namespace sorvan::testkit
