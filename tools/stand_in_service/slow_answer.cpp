#include "tools/stand_in_service/slow_answer.h"

#include <algorithm>
#include <chrono>
#include <memory>

namespace standin {

void answerSlowly(httplib::Response& res, std::string body, const std::string& contentType,
                  size_t bytesPerSecond, FaultSwitches& switches)
{
    using std::chrono::milliseconds;
    auto text = std::make_shared<const std::string>(std::move(body));
    // At most 20 pieces a second.
    const size_t piece = std::max<size_t>(1, bytesPerSecond / 20);
    const milliseconds pause =
        bytesPerSecond ? milliseconds(1000 * piece / bytesPerSecond) : milliseconds(50);
    auto provide = [text, piece, pause, bytesPerSecond, switches = &switches](
                       size_t offset, size_t, httplib::DataSink& sink) {
        if (!bytesPerSecond) {
            // A client that closed shows in is_writable, which peeks at the socket.
            while (!switches->stopping() && sink.is_writable()) {
                switches->pause(pause);
            }
            return false;
        }
        switches->pause(pause);
        if (switches->stopping()) {
            return false;
        }
        return sink.write(text->data() + offset, std::min(piece, text->size() - offset));
    };
    res.status = 200;
    // With a length, cpp-httplib sends the bytes as they are: the announced length is the body's.
    // The releaser runs once the answer is over, whole or cut.
    switches.countSlowAnswer(1);
    res.set_content_provider(text->size(), contentType, std::move(provide),
                             [switches = &switches](bool) { switches->countSlowAnswer(-1); });
}

}  // namespace standin
