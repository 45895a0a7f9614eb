/*
 * Sends each answer's body to a memory buffer, a capped error buffer or a file. Bytes go there
 * directly in takeFrom, or, after inflate, through a BodyInflater whose sink lambdas run on its
 * worker and write to the shared _inflatedErrorBody, _sinkError and _sinkErrno. Every failure goes
 * through fail, so the first non-Taking outcome sticks. Callers call expect and inflate before
 * taking bytes, then finishInflating or settle before takeBody or removeFile, so the worker is
 * done with the file and the shared buffers.
 */
#include "service_client/http/body_sink.h"

#include <QCoro/QCoroFuture>
#include <QIODevice>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cerrno>
#include <utility>

namespace brannoc {

// A negative limit becomes 0, which limited() treats as no limit.
BodySink::BodySink(Place place, qint64 limit) : _place(place), _limit(std::max<qint64>(0, limit)) {}

BodySink::~BodySink()
{
    // The inflater is shared and may outlive this object, and its file sink points at this
    // object's file, so it is told to stop.
    if (_inflater) {
        _inflater->cancel();
    }
}

bool BodySink::openFile(const QString& path)
{
    _file = std::make_unique<QFile>(path);
    // Cleared first so that a value left by an earlier call is not reported as this failure's
    // cause.
    errno = 0;
    if (!_file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        _fileErrno = errno;
        _fileError = _file->errorString();
        // Dropped so that hasFile() is false and later writes and removeFile skip a file that
        // never opened.
        _file.reset();
        fail(Outcome::FileFailed);
        return false;
    }
    return true;
}

void BodySink::expect(qint64 announced, bool encoded)
{
    // An error body has its own cap, and a negative length carries none.
    if (_place == Place::ErrorBody || announced < 0) {
        return;
    }
    // With limit 100, an announced 150 is refused before any byte arrives. An unencoded 80 in
    // memory reserves 80 bytes, which takeIntoMemory then reads into in place. An encoded body's
    // length is its compressed size, so it gets no room.
    if (limited() && announced > _limit) {
        refuse();
    } else if (_place == Place::Memory && !encoded && announced > 0 &&
               (_limit <= 0 || announced <= _limit)) {
        _buffer.reserve(qsizetype(announced));
    }
}

void BodySink::inflate(ContentCoding coding)
{
    if (coding == ContentCoding::Identity) {
        return;
    }
    // Left empty for Memory: there the inflater keeps its own pieces, which takeBody collects.
    BodyInflater::Sink sink;
    if (_place == Place::File) {
        // Written on the worker; the file is closed only once the inflater stopped.
        sink = [file = _file.get(), error = _sinkError, code = _sinkErrno](QByteArray&& piece) {
            errno = 0;
            // On a short write, errno and the error string go to the shared slots, which
            // inflaterOutcome copies into fileErrno and fileError.
            if (file->write(piece) == piece.size()) {
                return true;
            }
            *code = errno;
            *error = file->errorString();
            return false;
        };
    } else if (_place == Place::ErrorBody) {
        // False once a piece did not fit: the answer ends there.
        sink = [kept = _inflatedErrorBody](QByteArray&& piece) {
            // With 10 bytes of room and a piece of 30, 10 are kept and false ends the answer as
            // ErrorBodyKept.
            const qsizetype room = kMaxErrorBody - kept->size();
            kept->append(piece.left(room));
            return piece.size() <= room;
        };
    }
    // The raw compressed bytes still count against the limit in takeFrom.
    _inflater = BodyInflater::create(coding, limited() ? _limit : 0, std::move(sink));
}

bool BodySink::wantsMore() const
{
    return !_inflater || _inflater->wantsMore();
}

qint64 BodySink::takeFrom(QIODevice& source, qint64 want)
{
    qint64 got = 0;
    // Every byte goes to the inflater whatever the place; the place shows only in its sink.
    if (_inflater) {
        QByteArray piece = source.read(want);
        got = piece.size();
        _inflater->push(std::move(piece));
    } else if (_place == Place::ErrorBody) {
        const QByteArray piece = source.read(want);
        got = piece.size();
        // Bytes past kMaxErrorBody are read and dropped, and still counted in got.
        const qsizetype room = kMaxErrorBody - _buffer.size();
        _buffer += piece.left(room);
        if (piece.size() > room) {
            fail(Outcome::ErrorBodyKept);
        }
    } else if (_place == Place::Memory) {
        takeIntoMemory(source, want, got);
    } else {
        // With no file open, the bytes are read and dropped.
        const QByteArray piece = source.read(want);
        got = piece.size();
        errno = 0;
        if (_file && _file->write(piece) != piece.size()) {
            _fileErrno = errno;
            _fileError = _file->errorString();
            fail(Outcome::FileFailed);
        }
    }
    // _received counts raw bytes, which throwIfCutShort compares with the announced length. With
    // limit 100, taking 60 then 50 makes _counted 110 and refuses.
    _received += got;
    if (limited()) {
        _counted += got;
        if (_counted > _limit) {
            refuse();
        }
    }
    return got;
}

void BodySink::takeIntoMemory(QIODevice& source, qint64 want, qint64& got)
{
    const qsizetype at = _buffer.size();
    // Room is reserved when expect reserved the announced length. Once pieces exist, every read
    // appends to them to keep the order.
    const bool roomReserved = _buffer.capacity() >= at + want;
    if (roomReserved && _pieces.empty()) {
        // Room reserved (the announced length): read in place.
        _buffer.resize(at + want);
        // A failed read returns -1; clamped to 0, the buffer shrinks back to `at`.
        got = std::max<qint64>(0, source.read(_buffer.data() + at, want));
        _buffer.resize(at + got);
    } else if (!_pieces.empty() || at + want > kGrowInPlace) {
        QByteArray piece = source.read(want);
        got = piece.size();
        _piecesSize += piece.size();
        _pieces.push_back(std::move(piece));
    } else {
        // Grows by doubling, so a long answer is copied a few times, not once per piece.
        _buffer.reserve(std::max(at + want, 2 * _buffer.capacity()));
        _buffer.resize(at + want);
        got = std::max<qint64>(0, source.read(_buffer.data() + at, want));
        _buffer.resize(at + got);
    }
}

void BodySink::countReceived(qint64 received)
{
    // Qt's running total can pass the limit before takeFrom sees those bytes. The Taking check
    // keeps a body that already failed from being refused again.
    if (limited() && received > _limit && _outcome == Outcome::Taking) {
        refuse();
    }
}

void BodySink::refuse()
{
    // Nothing of it is kept.
    _buffer = QByteArray();
    _pieces.clear();
    _piecesSize = 0;
    if (_inflater) {
        _inflater->cancel();
    }
    fail(Outcome::TooLarge);
}

void BodySink::fail(Outcome outcome)
{
    // The first failure wins: a FileFailed after TooLarge leaves TooLarge.
    if (_outcome == Outcome::Taking) {
        _outcome = outcome;
    }
}

BodySink::Outcome BodySink::inflaterOutcome()
{
    if (!_inflater) {
        return Outcome::Taking;
    }
    switch (_inflater->outcome()) {
        case BodyInflater::Outcome::TooLarge:
            return Outcome::TooLarge;
        case BodyInflater::Outcome::Damaged:
        case BodyInflater::Outcome::Cut:
            if (_place == Place::ErrorBody) {
                return Outcome::Taking;  // an error keeps what could be read of its body
            }
            _undecodable = _inflater->errorText();
            return Outcome::Undecodable;
        case BodyInflater::Outcome::SinkFailed:
            if (_place == Place::ErrorBody) {
                return Outcome::ErrorBodyKept;
            }
            // No sink was set for Memory, so SinkFailed there is not taken as a failure.
            if (_place != Place::File) {
                return Outcome::Taking;
            }
            _fileError = *_sinkError;
            _fileErrno = *_sinkErrno;
            return Outcome::FileFailed;
        case BodyInflater::Outcome::Cancelled:
            return Outcome::Cancelled;
        case BodyInflater::Outcome::Running:
        case BodyInflater::Outcome::Done:
            break;
    }
    return Outcome::Taking;
}

QCoro::Task<void> BodySink::settle()
{
    if (_inflater) {
        // Cancels even a finished inflater, then waits, so that its worker no longer touches the
        // file or the shared buffers.
        _inflater->cancel();
        co_await _inflater->stopped();
    }
}

QCoro::Task<BodySink::Outcome> BodySink::finishInflating()
{
    // Awaiting stopped before reading the outcome makes that outcome final.
    _inflater->finish();
    co_await _inflater->stopped();
    co_return inflaterOutcome();
}

void BodySink::closeFile()
{
    if (_file) {
        _file->close();
    }
}

void BodySink::removeFile()
{
    if (_file) {
        _file->close();
        _file->remove();
        _file.reset();
    }
}

QCoro::Task<QByteArray> BodySink::takeBody()
{
    if (_inflater) {
        if (_place == Place::ErrorBody) {
            _buffer = *_inflatedErrorBody;
        } else if (_place == Place::Memory) {
            _piecesSize = _inflater->collectedBytes();
            _pieces = _inflater->takePieces();
        }
    }
    // A File place ends here with an empty body.
    if (_pieces.empty()) {
        co_return std::exchange(_buffer, QByteArray());
    }
    // A single piece is handed over without a copy.
    if (_buffer.isEmpty() && _pieces.size() == 1) {
        QByteArray only = std::move(_pieces.front());
        _pieces.clear();
        co_return only;
    }
    // The join runs on a worker thread. It allocates once from _piecesSize and releases each piece
    // as it is appended.
    auto join = [head = std::exchange(_buffer, QByteArray()), pieces = std::exchange(_pieces, {}),
                 size = _piecesSize]() mutable {
        QByteArray whole = std::move(head);
        whole.reserve(whole.size() + size);
        for (QByteArray& piece : pieces) {
            whole.append(piece);
            piece = QByteArray();
        }
        return whole;
    };
    co_return co_await QtConcurrent::run(std::move(join));
}

}  // namespace brannoc
