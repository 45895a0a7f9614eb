/*
 * Reads a JSON file into a decoded tree, and reports a missing, unreadable or undecodable file as
 * screen-ready error text instead of an exception. readJsonFile does the existence, type, open and
 * read checks in order and then decodes. readJsonFileInBackground runs it on the Qt thread pool,
 * turning a cancellation into a default-constructed content and an allocation failure into error
 * text.
 */
#include "app/core/json_tree/json_file_reader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include "common/bounded_text.h"

namespace sorvan::app {

JsonFileContent readJsonFile(const QString& path, const std::atomic<bool>* cancel)
{
    JsonFileContent content;
    const QFileInfo info(path);
    QFile file(path);
    if (!info.exists()) {
        // A long path is cut in the middle, so that the reason stays.
        content.error = shownText(Sentence("The JSON file could not be read: ",
                                           Quoted{QDir::toNativeSeparators(path).toStdString()},
                                           " does not exist"));
        return content;
    }
    // A path that exists but is not a plain file, or fails to open, is described as a folder, as
    // not a plain file, or by the open error.
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        content.error = QStringLiteral("The JSON file could not be read: %1")
                            .arg(info.isDir()    ? QStringLiteral("it is a folder")
                                 : info.isFile() ? file.errorString()
                                                 : QStringLiteral("it is not a plain file"));
        return content;
    }
    const QByteArray bytes = file.readAll();
    // The read error is checked after readAll, so a partial read never reaches the decoder.
    if (file.error() != QFileDevice::NoError) {
        content.error = QStringLiteral("The JSON file could not be read: %1").arg(file.errorString());
        return content;
    }
    file.close();
    // bytes is set only after a successful read, so the earlier failures leave it at its default.
    content.bytes = bytes.size();
    try {
        // The cancel flag goes to the decoder; the cancellation it throws is not caught here but
        // passes to the caller.
        content.tree = buildViewModelNodes(std::string_view(bytes.constData(), size_t(bytes.size())),
                                           cancel);
    } catch (const JsonDecodeError& e) {
        content.error = QStringLiteral("The JSON file could not be decoded: %1")
                            .arg(QString::fromUtf8(e.what()));
    }
    return content;
}

QFuture<std::shared_ptr<JsonFileContent>> readJsonFileInBackground(
    const QString& path, std::shared_ptr<std::atomic<bool>> cancel)
{
    return QtConcurrent::run([path, cancel] {
        auto content = std::make_shared<JsonFileContent>();
        try {
            *content = readJsonFile(path, cancel.get());
        } catch (const JsonDecodeCancelled&) {
            *content = JsonFileContent();
        } catch (const std::bad_alloc&) {
            // Running out of memory becomes error text; any other exception is not caught in this
            // task.
            content->error = QStringLiteral("The JSON file could not be decoded: out of memory");
        }
        return content;
    });
}

}  // namespace sorvan::app
