#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <string>

#include "service_client/http/body_sink.h"
#include "service_client/tests/test_server.h"
#include "testing/run_task.h"

using brannoc::BodySink;
using brannoc::ContentCoding;
using brannoc::testing::kErrorBodyBound;
using sorvan::testkit::runBlocking;
using Place = BodySink::Place;
using Outcome = BodySink::Outcome;

namespace {

constexpr qint64 kPiece = 1 << 20;

// Bytes that show where each one stood.
QByteArray numbered(qint64 size)
{
    QByteArray data(size, '\0');
    for (qint64 i = 0; i < size; ++i) {
        data[i] = char('a' + (i * 7 + i / 4099) % 26);
    }
    return data;
}

// Hands `data` to the sink in pieces of at most `piece`, as the reply would, until it stops
// taking; what it took.
qint64 feed(BodySink& sink, const QByteArray& data, qint64 piece = kPiece)
{
    QBuffer source;
    source.setData(data);
    source.open(QIODevice::ReadOnly);
    qint64 taken = 0;
    while (source.bytesAvailable() > 0 && sink.outcome() == Outcome::Taking) {
        taken += sink.takeFrom(source, std::min(piece, source.bytesAvailable()));
    }
    return taken;
}

QByteArray bodyOf(BodySink& sink)
{
    return runBlocking(sink.takeBody());
}

// An answer in memory comes out as it went in, whether its room was reserved from the announced
// length, grown by doubling, or kept in pieces past kGrowInPlace and joined at the end.
TEST(BodySink, MemoryKeepsTheBodyWholeHoweverItGrows)
{
    struct Case
    {
        const char* name;
        qint64 size;
        bool announced;
        qint64 piece;
    };
    for (const Case& c :
         {Case{"announced", 3 * kPiece + 17, true, kPiece},
          Case{"small pieces", 100000, false, 777}, Case{"doubling", 5 * kPiece + 3, false, kPiece},
          Case{"past the growth in place", BodySink::kGrowInPlace + 3 * kPiece + 5, false, kPiece},
          Case{"announced past the growth in place", BodySink::kGrowInPlace + 2 * kPiece, true,
               kPiece}}) {
        SCOPED_TRACE(c.name);
        const QByteArray data = numbered(c.size);
        BodySink sink(Place::Memory, 0);
        if (c.announced) {
            sink.expect(c.size, false);
        }
        EXPECT_EQ(feed(sink, data, c.piece), c.size);
        EXPECT_EQ(sink.outcome(), Outcome::Taking);
        EXPECT_EQ(sink.received(), c.size);
        EXPECT_TRUE(bodyOf(sink) == data);
    }
}

// The limit counts every byte up to it, as taken, as announced and as the transport received;
// past it nothing is kept.
TEST(BodySink, TheLimitCountsEveryByte)
{
    const QByteArray data = numbered(1001);
    for (const Place place : {Place::Memory, Place::File}) {
        SCOPED_TRACE(place == Place::Memory ? "memory" : "file");
        QTemporaryDir dir;
        auto sinkOf = [&] {
            auto sink = std::make_unique<BodySink>(place, 1000);
            if (place == Place::File) {
                EXPECT_TRUE(sink->openFile(dir.filePath(QStringLiteral("f"))));
            }
            return sink;
        };
        auto atLimit = sinkOf();
        feed(*atLimit, data.left(1000));
        EXPECT_EQ(atLimit->outcome(), Outcome::Taking);

        auto past = sinkOf();
        feed(*past, data, 100);
        EXPECT_EQ(past->outcome(), Outcome::TooLarge);
        EXPECT_EQ(past->received(), 1001);
        if (place == Place::Memory) {
            EXPECT_TRUE(bodyOf(*past).isEmpty());
        }

        auto announced = sinkOf();
        announced->expect(1001, false);
        EXPECT_EQ(announced->outcome(), Outcome::TooLarge);

        auto received = sinkOf();
        received->countReceived(1000);
        EXPECT_EQ(received->outcome(), Outcome::Taking);
        received->countReceived(1001);
        EXPECT_EQ(received->outcome(), Outcome::TooLarge);
    }
    BodySink unlimited(Place::Memory, 0);
    feed(unlimited, numbered(3 * kPiece));
    unlimited.countReceived(qint64(1) << 40);
    EXPECT_EQ(unlimited.outcome(), Outcome::Taking);
}

// An error body is kept up to its bound of 1 MiB, where the reading ends; the size limit of kept
// answers is not what bounds it.
TEST(BodySink, AnErrorBodyIsKeptUpToItsBound)
{
    const QByteArray data = numbered(kErrorBodyBound + 1);
    BodySink whole(Place::ErrorBody, 10);
    whole.expect(qint64(1) << 40, false);
    EXPECT_EQ(feed(whole, data.left(kErrorBodyBound), 333), kErrorBodyBound);
    EXPECT_EQ(whole.outcome(), Outcome::Taking);
    EXPECT_TRUE(bodyOf(whole) == data.left(kErrorBodyBound));

    BodySink cut(Place::ErrorBody, 0);
    feed(cut, data + numbered(10 * kPiece));
    EXPECT_EQ(cut.outcome(), Outcome::ErrorBodyKept);
    EXPECT_LE(cut.received(), kErrorBodyBound + kPiece);  // ends at the piece past it
    EXPECT_TRUE(bodyOf(cut) == data.left(kErrorBodyBound));
}

// The bound holds to the byte, for a body read as it came and for one the inflater gives: one
// under it and one exactly at it are whole, one past it is cut at the bound.
TEST(BodySink, AnErrorBodysBoundHoldsToTheByte)
{
    struct Case
    {
        qint64 size;
        Outcome outcome;
        qint64 kept;
    };
    const Case cases[] = {
        {1048575, Outcome::Taking, 1048575},
        {1048576, Outcome::Taking, 1048576},
        {1048577, Outcome::ErrorBodyKept, 1048576},
    };
    for (const bool compressed : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << (compressed ? "gzip " : "identity ") << c.size);
            const QByteArray data = numbered(c.size);
            BodySink sink(Place::ErrorBody, 0);
            Outcome outcome = Outcome::Taking;
            if (compressed) {
                sink.inflate(ContentCoding::Gzip);
                feed(sink, QByteArray::fromStdString(brannoc::testing::gzip(data.toStdString())),
                     4096);
                outcome = runBlocking(sink.finishInflating());
            } else {
                feed(sink, data, 4096);
                outcome = sink.outcome();
            }
            EXPECT_EQ(outcome, c.outcome);
            const QByteArray body = bodyOf(sink);
            EXPECT_EQ(body.size(), c.kept);
            EXPECT_TRUE(body == data.left(c.kept));
        }
    }
}

TEST(BodySink, AFileGetsTheBodyAndGoesOnFailure)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("f.bin"));
    const QByteArray data = numbered(2 * kPiece + 9);
    BodySink sink(Place::File, 0);
    ASSERT_TRUE(sink.openFile(path));
    feed(sink, data);
    sink.closeFile();
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_TRUE(written.readAll() == data);
    EXPECT_TRUE(bodyOf(sink).isEmpty());
    sink.removeFile();
    EXPECT_FALSE(QFile::exists(path));

    BodySink refused(Place::File, 0);
    EXPECT_FALSE(refused.openFile(dir.filePath(QStringLiteral("no/such/folder/f.bin"))));
    EXPECT_EQ(refused.outcome(), Outcome::FileFailed);
    EXPECT_FALSE(refused.fileError().isEmpty());
    EXPECT_NE(refused.fileErrno(), 0);
}

// A compressed body goes through the inflater into the same places and bounds.
TEST(BodySink, ACompressedBodyIsInflatedIntoItsPlace)
{
    const std::string text(3 * kPiece + 5, 'z');
    const QByteArray gzipped = QByteArray::fromStdString(brannoc::testing::gzip(text));
    auto inflated = [&](BodySink& sink, const QByteArray& body) {
        sink.inflate(ContentCoding::Gzip);
        feed(sink, body, 4096);
        return runBlocking(sink.finishInflating());
    };

    BodySink memory(Place::Memory, 0);
    EXPECT_EQ(inflated(memory, gzipped), Outcome::Taking);
    EXPECT_EQ(bodyOf(memory).toStdString(), text);

    BodySink limited(Place::Memory, kPiece);
    EXPECT_EQ(inflated(limited, gzipped), Outcome::TooLarge);

    BodySink error(Place::ErrorBody, 0);
    EXPECT_EQ(inflated(error, gzipped), Outcome::ErrorBodyKept);
    EXPECT_EQ(bodyOf(error).toStdString(), text.substr(0, kErrorBodyBound));

    QTemporaryDir dir;
    BodySink file(Place::File, 0);
    ASSERT_TRUE(file.openFile(dir.filePath(QStringLiteral("f"))));
    EXPECT_EQ(inflated(file, gzipped), Outcome::Taking);
    file.closeFile();
    QFile written(dir.filePath(QStringLiteral("f")));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.size(), qint64(text.size()));

    // A body cut short: an answer cannot be read, an error keeps what could be.
    const QByteArray cut = gzipped.left(gzipped.size() / 2);
    BodySink cutMemory(Place::Memory, 0);
    EXPECT_EQ(inflated(cutMemory, cut), Outcome::Undecodable);
    EXPECT_FALSE(cutMemory.undecodableText().isEmpty());
    BodySink cutError(Place::ErrorBody, 0);
    EXPECT_EQ(
        inflated(cutError, QByteArray::fromStdString(brannoc::testing::gzip("short")).chopped(4)),
        Outcome::Taking);
    EXPECT_EQ(bodyOf(cutError), QByteArray("short"));
}

}  // namespace
