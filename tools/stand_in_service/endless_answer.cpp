#include "tools/stand_in_service/endless_answer.h"

#include <zlib.h>

#include <memory>

namespace standin {

namespace {

// Raw deflate of `data` ended by a full flush: such pieces stand alone, so any number of them may
// follow a gzip header one after another.
std::string deflatePiece(const std::string& data)
{
    z_stream z{};
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, data.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FULL_FLUSH);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

}  // namespace

void answerEndlessly(httplib::Response& res, const FaultSwitches::Endless& endless,
                     const std::string& contentType, const std::string& first,
                     const std::string& repeated, FaultSwitches& switches)
{
    const EndlessForm form = endless.form;
    const bool gzip = form == EndlessForm::GzipChunked || form == EndlessForm::GzipUnsized ||
                      form == EndlessForm::Mixed;
    struct Body
    {
        std::string first;
        std::string repeated;
        std::string plain;  // Mixed: every other piece
        std::string last;   // where stopAfter cuts it
        size_t firstBytes = 0;
        size_t repeatedBytes = 0;
        size_t index = 0;
        size_t inflated = 0;
    };
    auto body = std::make_shared<Body>();
    body->firstBytes = first.size();
    body->repeatedBytes = repeated.size();
    body->first = gzip ? std::string("\x1f\x8b\x08\0\0\0\0\0\0\x03", 10) + deflatePiece(first)
                       : first;
    body->repeated = gzip ? deflatePiece(repeated) : repeated;
    body->last = gzip ? deflatePiece(std::string(1, '\0')) : std::string(1, '\0');
    if (form == EndlessForm::Mixed) {
        body->plain = repeated;
    }
    res.status = endless.status;
    if (gzip) {
        res.set_header("Content-Encoding", "gzip");
    }
    auto provide = [body, stopAfter = endless.stopAfter, switches = &switches](
                       size_t, httplib::DataSink& sink) {
        if (switches->stopping()) {
            return false;
        }
        if (stopAfter > 0 && body->inflated >= stopAfter) {
            // A NUL byte last, which no JSON reader takes: a client that let it through fails at
            // once instead of decoding hundreds of MB.
            const std::string& last = body->last;
            sink.write(last.data(), last.size());
            sink.done();
            return true;
        }
        const size_t i = body->index++;
        const std::string& piece = i == 0                           ? body->first
                                   : (!body->plain.empty() && i % 2) ? body->plain
                                                                     : body->repeated;
        if (!sink.write(piece.data(), piece.size())) {
            return false;
        }
        const size_t stands = i == 0 ? body->firstBytes : body->repeatedBytes;
        body->inflated += stands;
        switches->countEndlessBytes(static_cast<long long>(stands));
        return true;
    };
    if (form == EndlessForm::AsAsked) {
        res.set_chunked_content_provider(contentType, provide);
        return;
    }
    // cpp-httplib compresses "application/json" as the client allows; with a parameter it does
    // not, and the bytes go as they are.
    const std::string type =
        contentType == "application/json" ? "application/json; charset=utf-8" : contentType;
    if (form == EndlessForm::GzipUnsized || form == EndlessForm::PlainUnsized) {
        res.set_content_provider(type, provide);
    } else {
        res.set_chunked_content_provider(type, provide);
    }
}

}  // namespace standin
