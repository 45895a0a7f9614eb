/*
 * Inflates a gzip or deflate body off the reading thread. push queues compressed pieces under the
 * mutex and starts at most one pool task, which drains the queue through zlib into fixed-size
 * pieces for the sink or the collection. finish makes the worker flush the last partial piece and
 * settle on Done or Cut, and cancel stops it at its next step. Every end goes through stop, which
 * records the outcome once, frees zlib and finishes the future.
 */
#include "service_client/http/body_inflater.h"

#include <QMutexLocker>
#include <QThreadPool>
#include <utility>
#include <zlib.h>

namespace brannoc {

std::optional<ContentCoding> contentCodingOf(const QByteArray& field)
{
    // The field is trimmed and lower-cased, so " GZip " matches, and an empty field means
    // identity.
    const QByteArray coding = field.trimmed().toLower();
    if (coding.isEmpty() || coding == "identity") {
        return ContentCoding::Identity;
    }
    if (coding == "gzip" || coding == "x-gzip") {
        return ContentCoding::Gzip;
    }
    if (coding == "deflate") {
        return ContentCoding::Deflate;
    }
    // A list such as "gzip, br" is none of the names, so it gives no coding.
    return std::nullopt;
}

struct BodyInflater::Stream
{
    z_stream z{};
    bool open = false;
    bool ended = false;     // the last stream (gzip: member) reached its end
    bool anyInput = false;  // an empty body is an empty answer, not a cut one
    QByteArray head;        // deflate: the first bytes, until its wrapper is known

    ~Stream()
    {
        if (open) {
            inflateEnd(&z);
        }
    }
};

std::shared_ptr<BodyInflater> BodyInflater::create(ContentCoding coding, qint64 limit, Sink sink)
{
    // Deleted on its own thread, whichever holder lets it go last (the worker, often).
    std::shared_ptr<BodyInflater> inflater(new BodyInflater(coding, limit, std::move(sink)),
                                           [](BodyInflater* i) { i->deleteLater(); });
    // The weak self-pointer lets startWorkerLocked hand the pool task a strong reference, which
    // keeps the inflater alive while the worker runs.
    inflater->_self = inflater;
    return inflater;
}

BodyInflater::BodyInflater(ContentCoding coding, qint64 limit, Sink sink)
    : _coding(coding), _limit(limit), _sink(std::move(sink)), _stream(std::make_unique<Stream>())
{
    _stopped.reportStarted();
}

BodyInflater::~BodyInflater()
{
    if (!_stopped.isFinished()) {
        _stopped.reportFinished();
    }
}

void BodyInflater::push(QByteArray piece)
{
    // Empty pieces are dropped because the worker reads an empty piece as the end of the body.
    if (piece.isEmpty()) {
        return;
    }
    QMutexLocker lock(&_mutex);
    if (_outcome != Outcome::Running || _finishing) {
        return;
    }
    _backlog += piece.size();
    _input.push_back(std::move(piece));
    startWorkerLocked();
}

void BodyInflater::finish()
{
    QMutexLocker lock(&_mutex);
    if (_outcome != Outcome::Running) {
        return;
    }
    _finishing = true;
    startWorkerLocked();
}

void BodyInflater::cancel()
{
    // This is set before taking the lock, so a running inflate sees it at its next loop turn.
    _cancelled = true;
    QMutexLocker lock(&_mutex);
    if (_outcome == Outcome::Running) {
        startWorkerLocked();
    }
}

bool BodyInflater::wantsMore()
{
    QMutexLocker lock(&_mutex);
    if (_outcome == Outcome::Running && _backlog >= kBacklogMark) {
        // Records that the reader held back, so the worker emits progressed once the backlog drops
        // under the mark.
        _waiting = true;
        return false;
    }
    return true;
}

BodyInflater::Outcome BodyInflater::outcome() const
{
    QMutexLocker lock(&_mutex);
    return _outcome;
}

QString BodyInflater::errorText() const
{
    QMutexLocker lock(&_mutex);
    return _errorText;
}

std::vector<QByteArray> BodyInflater::takePieces()
{
    // It takes no lock, so it relies on the worker having stopped.
    _collectedBytes = 0;
    return std::exchange(_collected, {});
}

void BodyInflater::startWorkerLocked()
{
    // At most one worker runs, and a running one picks up new input, finish or cancel on its next
    // turn.
    if (_running) {
        return;
    }
    _running = true;
    QThreadPool::globalInstance()->start([self = _self.lock()] { self->work(); });
}

void BodyInflater::work()
{
    for (;;) {
        QByteArray in;
        {
            QMutexLocker lock(&_mutex);
            if (_outcome != Outcome::Running) {
                _running = false;
                return;
            }
            if (!_cancelled && _input.empty() && !_finishing) {
                _running = false;
                return;
            }
            if (!_cancelled && !_input.empty()) {
                in = std::move(_input.front());
                _input.pop_front();
            }
        }
        if (_cancelled) {
            stop(Outcome::Cancelled);
            return;
        }
        // An empty piece here means the queue ran dry after finish, so the body is complete.
        if (in.isEmpty()) {
            conclude();
            return;
        }
        const bool going = inflate(in);
        bool wake = false;
        {
            QMutexLocker lock(&_mutex);
            _backlog -= in.size();
            // For example, 4.5 MiB queued minus a 1 MiB piece leaves 3.5 MiB, under the 4 MiB
            // mark, so the reader is woken.
            wake = going && _waiting && _backlog < kBacklogMark;
            _waiting = _waiting && !wake;
        }
        if (!going) {
            return;
        }
        if (wake) {
            emit progressed();
        }
    }
}

bool BodyInflater::inflate(const QByteArray& data)
{
    Stream& s = *_stream;
    s.anyInput = true;
    QByteArray joined;
    const QByteArray* in = &data;
    if (!s.open) {
        int windowBits = 15 + 16;  // gzip
        if (_coding == ContentCoding::Deflate) {
            s.head += data;
            if (s.head.size() < 2) {
                return true;
            }
            joined = std::exchange(s.head, QByteArray());
            in = &joined;
            // HTTP's deflate is the zlib format; some servers send the bare deflate stream.
            const unsigned b0 = static_cast<unsigned char>(joined[0]);
            const unsigned b1 = static_cast<unsigned char>(joined[1]);
            // A zlib header has method 8 in the low nibble and the two bytes, read big-endian,
            // divisible by 31. For example, 0x78 0x9c gives 30876 = 31*996, which selects zlib
            // (15); anything else selects raw deflate (-15).
            windowBits = ((b0 & 0x0f) == 8 && (b0 * 256 + b1) % 31 == 0) ? 15 : -15;
        }
        if (inflateInit2(&s.z, windowBits) != Z_OK) {
            stop(Outcome::Damaged, QStringLiteral("The answer's compressed data cannot be read."));
            return false;
        }
        s.open = true;
    }
    s.z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in->constData()));
    s.z.avail_in = static_cast<uInt>(in->size());
    for (;;) {
        if (s.ended) {
            if (s.z.avail_in == 0) {
                return true;
            }
            if (_coding != ContentCoding::Gzip) {
                stop(Outcome::Damaged,
                     QStringLiteral("The answer's compressed data is damaged (data after its end)."));
                return false;
            }
            // A gzip body may hold several members one after the other.
            inflateReset(&s.z);
            s.ended = false;
        }
        // A new output piece is allocated only after the last one was handed off, so a partial
        // piece keeps filling across calls.
        if (_filled == 0) {
            _current.resize(kPiece);
        }
        s.z.next_out = reinterpret_cast<Bytef*>(_current.data() + _filled);
        s.z.avail_out = static_cast<uInt>(kPiece - _filled);
        const int rc = ::inflate(&s.z, Z_NO_FLUSH);
        const qsizetype produced = (kPiece - _filled) - static_cast<qsizetype>(s.z.avail_out);
        _filled += produced;
        // The total includes bytes still held in the partial piece, so the limit trips during
        // inflation, not only at delivery.
        const qint64 total = _inflated.fetch_add(produced) + produced;
        if (_limit > 0 && total > _limit) {
            stop(Outcome::TooLarge);
            return false;
        }
        if (rc == Z_STREAM_END) {
            s.ended = true;
        } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
            stop(Outcome::Damaged, QStringLiteral("The answer's compressed data is damaged (%1).")
                                       .arg(QString::fromLatin1(s.z.msg ? s.z.msg : "unreadable")));
            return false;
        }
        if (_filled == kPiece) {
            _filled = 0;
            if (!deliver(std::exchange(_current, QByteArray()))) {
                return false;
            }
        }
        if (_cancelled) {
            stop(Outcome::Cancelled);
            return false;
        }
        if (!s.ended && s.z.avail_in == 0 && s.z.avail_out > 0) {
            return true;  // all taken, nothing pending: the next piece
        }
    }
}

bool BodyInflater::deliver(QByteArray&& piece)
{
    if (_sink) {
        if (!_sink(std::move(piece))) {
            stop(Outcome::SinkFailed);
            return false;
        }
        return true;
    }
    _collectedBytes += piece.size();
    _collected.push_back(std::move(piece));
    return true;
}

void BodyInflater::conclude()
{
    Stream& s = *_stream;
    if (_filled > 0) {
        _current.resize(_filled);
        _filled = 0;
        if (!deliver(std::exchange(_current, QByteArray()))) {
            return;
        }
    }
    // Input that never reached a stream end means the body was cut, while no input at all counts
    // as Done.
    if (s.anyInput && !s.ended) {
        stop(Outcome::Cut, QStringLiteral("The answer ended inside its compressed data."));
    } else {
        stop(Outcome::Done);
    }
}

void BodyInflater::stop(Outcome outcome, QString text)
{
    {
        QMutexLocker lock(&_mutex);
        // Only the first stop counts; for example, a cancel after a failure changes nothing.
        if (_outcome != Outcome::Running) {
            return;
        }
        _outcome = outcome;
        _errorText = std::move(text);
        _input.clear();
        _backlog = 0;
        _running = false;
    }
    _stream.reset();
    _current = QByteArray();
    _filled = 0;
    // Collected output is kept only for Done, where takePieces hands it out.
    if (outcome != Outcome::Done) {
        // Freed here, not on the thread of the window.
        _collected.clear();
        _collectedBytes = 0;
    }
    // The future finishes before the signal, so a receiver of progressed already finds stopped()
    // finished.
    _stopped.reportFinished();
    emit progressed();
}

}  // namespace brannoc
