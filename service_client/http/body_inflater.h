#pragma once

#include <QByteArray>
#include <QFuture>
#include <QFutureInterface>
#include <QMutex>
#include <QObject>
#include <QString>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace brannoc {

// How an answer's body is encoded (its Content-Encoding).
enum class ContentCoding { Identity, Gzip, Deflate };

// The coding a Content-Encoding field names: none or "identity", "gzip" (or "x-gzip"),
// "deflate". None for anything else, stacked codings included.
std::optional<ContentCoding> contentCodingOf(const QByteArray& field);

// Inflates one compressed body on a thread of the pool as its pieces arrive, and counts the
// inflated bytes against a limit: a small compressed body may stand for a huge inflated one, so
// the thread that reads the answer only hands pieces over. Pieces are taken in order; what
// comes out goes to a sink or is collected. Made on the thread of an event loop, which the
// signal reaches.
class BodyInflater : public QObject
{
    Q_OBJECT
public:
    enum class Outcome { Running, Done, TooLarge, Damaged, Cut, SinkFailed, Cancelled };
    // Takes each inflated piece, on the worker thread; false stops the inflation (SinkFailed).
    using Sink = std::function<bool(QByteArray&& piece)>;

    // Most bytes of one inflated piece: the inflated bytes held pass the limit by at most this.
    static constexpr qsizetype kPiece = 1 << 20;
    // Compressed bytes waiting beyond this: the reader should hold back (wantsMore()).
    static constexpr qint64 kBacklogMark = 4 << 20;

    // limit 0: none. Without a sink the pieces are collected (takePieces()).
    static std::shared_ptr<BodyInflater> create(ContentCoding coding, qint64 limit,
                                                Sink sink = {});
    ~BodyInflater() override;

    void push(QByteArray piece);
    // The body ended: what remains is inflated, then the inflater stops.
    void finish();
    // Stops at the next step; the sink is called no more once stopped() has finished.
    void cancel();

    // False while the compressed bytes waiting pass kBacklogMark; progressed() is then emitted
    // once they have fallen below it.
    bool wantsMore();
    qint64 inflatedBytes() const { return _inflated.load(); }
    Outcome outcome() const;
    // Why it failed (Damaged, Cut), as shown to the user.
    QString errorText() const;
    // Finishes once the worker is done for good: after finish(), cancel() or a failure.
    QFuture<void> stopped() const { return _stopped.future(); }
    // The collected pieces and their size, once stopped as Done.
    std::vector<QByteArray> takePieces();
    qsizetype collectedBytes() const { return _collectedBytes; }

signals:
    // From the worker: room for more input, or the inflater stopped.
    void progressed();

private:
    BodyInflater(ContentCoding coding, qint64 limit, Sink sink);

    void startWorkerLocked();
    void work();
    // False once the inflater stopped (the outcome is then set).
    bool inflate(const QByteArray& in);
    bool deliver(QByteArray&& piece);
    void conclude();
    void stop(Outcome outcome, QString text = {});

    struct Stream;

    const ContentCoding _coding;
    const qint64 _limit;
    const Sink _sink;
    std::weak_ptr<BodyInflater> _self;

    mutable QMutex _mutex;
    std::deque<QByteArray> _input;
    qint64 _backlog = 0;
    bool _running = false;
    bool _finishing = false;
    Outcome _outcome = Outcome::Running;
    QString _errorText;
    std::atomic<bool> _cancelled{false};
    std::atomic<bool> _waiting{false};
    std::atomic<qint64> _inflated{0};
    mutable QFutureInterface<void> _stopped;

    // The worker's alone while it runs.
    std::unique_ptr<Stream> _stream;
    QByteArray _current;
    qsizetype _filled = 0;
    std::vector<QByteArray> _collected;
    qsizetype _collectedBytes = 0;
};

}  // namespace brannoc
