#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QString>
#include <memory>
#include <vector>

#include "service_client/http/body_inflater.h"

class QIODevice;

namespace brannoc {

// Where the body of one answer goes and what of it counts against the size limit: an answer in
// memory (one buffer grown by doubling, then pieces joined once at the end), the body of an error
// status or a refused download (kept up to kMaxErrorBody, where the reading ends), or a
// download's file. A compressed body goes through an inflater on a worker thread into the same
// place, its inflated bytes counted against the limit and its compressed ones as they come.
// Knows nothing of the network: it takes bytes from any device, so its tests feed it a buffer.
class BodySink
{
public:
    enum class Place { Memory, ErrorBody, File };
    enum class Outcome {
        Taking,
        TooLarge,       // past the limit: nothing of it is kept
        ErrorBodyKept,  // an error body reached kMaxErrorBody: the answer ends there
        FileFailed,     // the file could not be opened or written (fileError())
        Undecodable,    // the inflater found the body damaged or cut (undecodableText())
        Cancelled,
    };

    // The body of an error is kept only this far (the service's "detail" is read from it): past
    // it the reading ends, so a page that never ends costs no more.
    static constexpr qsizetype kMaxErrorBody = 1 << 20;
    // An answer of unknown length grows one buffer by doubling up to this size; beyond it, the
    // pieces are kept as they come and joined once at the end, on a worker thread: doubling a
    // buffer of 128 MiB copies it in one step of the event loop (100-130 ms).
    static constexpr qsizetype kGrowInPlace = 16 << 20;

    // limit 0: none; an error body has its own bound instead.
    BodySink(Place place, qint64 limit);
    ~BodySink();
    BodySink(const BodySink&) = delete;
    BodySink& operator=(const BodySink&) = delete;

    Place place() const { return _place; }
    // Whether the size limit holds for this body.
    bool limited() const { return _limit > 0 && _place != Place::ErrorBody; }
    qint64 limit() const { return _limit; }
    Outcome outcome() const { return _outcome; }

    // File: creates or truncates it, unbuffered so that a write the disk refuses fails where it is
    // made. False (FileFailed) when it cannot be opened.
    bool openFile(const QString& path);
    // The length the answer announced for its body as sent: past the limit it is refused before
    // a byte is kept; in memory, an unencoded body gets its room at once.
    void expect(qint64 announced, bool encoded);
    // A compressed body from now on goes through an inflater.
    void inflate(ContentCoding coding);
    BodyInflater* inflater() const { return _inflater.get(); }
    // False while the inflater has enough waiting: the reader should hold back.
    bool wantsMore() const;

    // Takes at most `want` bytes from `source`; how many it took.
    qint64 takeFrom(QIODevice& source, qint64 want);
    // Bytes the transport received, where it counts them: a body past the limit there fails
    // without waiting for them to be read.
    void countReceived(qint64 received);
    // Fails the body as too large; nothing of it is kept.
    void refuse();
    // What the inflater's state makes of the body, once it reported.
    Outcome inflaterOutcome();
    // Stops the inflater and waits until it is done with its sink.
    QCoro::Task<void> settle();
    // The body ended: the inflater inflates what remains; its outcome.
    QCoro::Task<Outcome> finishInflating();

    qint64 received() const { return _received; }
    const QString& fileError() const { return _fileError; }
    int fileErrno() const { return _fileErrno; }
    const QString& undecodableText() const { return _undecodable; }

    bool hasFile() const { return _file != nullptr; }
    void closeFile();
    // Closes and removes a partly written file.
    void removeFile();
    // The whole body in memory (an error body, or an answer's); large ones are joined on a
    // worker thread. A file's body is empty.
    QCoro::Task<QByteArray> takeBody();

private:
    void takeIntoMemory(QIODevice& source, qint64 want, qint64& got);
    void fail(Outcome outcome);

    const Place _place;
    const qint64 _limit;
    Outcome _outcome = Outcome::Taking;
    std::unique_ptr<QFile> _file;
    QString _fileError;
    int _fileErrno = 0;
    QString _undecodable;
    QByteArray _buffer;
    std::vector<QByteArray> _pieces;  // what came after `_buffer` outgrew kGrowInPlace
    qsizetype _piecesSize = 0;
    qint64 _counted = 0;   // bytes held against the limit, as they came
    qint64 _received = 0;  // bytes taken from the source
    std::shared_ptr<BodyInflater> _inflater;
    // Filled on the inflater's worker.
    std::shared_ptr<QByteArray> _inflatedErrorBody = std::make_shared<QByteArray>();
    std::shared_ptr<QString> _sinkError = std::make_shared<QString>();
    std::shared_ptr<int> _sinkErrno = std::make_shared<int>(0);
};

}  // namespace brannoc
