#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "service_client/http/http_error.h"
#include "service_client/http/http_response.h"
#include "service_client/http/interceptor.h"
#include "service_client/http/request_options.h"

class QNetworkAccessManager;

namespace brannoc {

struct DownloadTarget;
struct HopAnswer;

// Bodies from this size on are decoded on a worker thread, by the client and the endpoints.
inline constexpr qsizetype kDecodeOnWorkerBytes = 1 << 20;

// Bytes received so far and the announced total (-1 when not announced).
using ProgressCallback = std::function<void(qint64 received, qint64 total)>;

// Our HTTP client: a thin layer over QNetworkAccessManager with base
// settings, an interceptor chain whose stages can await, a status rule,
// redirects handled here (the "Authorization" header never goes to another
// origin), TLS errors never ignored, and downloads into a file.
// Each hop of a request is an Exchange (exchange.h); the guards on an answer are
// units of their own: its pace (answer_pace.h), where its body goes and what
// counts against the limit (body_sink.h), and the words of each failure
// (failure_words.h).
// Lives on the thread of the event loop that runs its requests.
class HttpClient : public QObject
{
    Q_OBJECT
public:
    explicit HttpClient(BaseOptions options = {}, QObject* parent = nullptr);
    ~HttpClient() override;

    BaseOptions& options() { return _options; }
    const BaseOptions& options() const { return _options; }
    void setValidateStatus(StatusRule rule) { _options.validateStatus = std::move(rule); }

    const std::vector<std::shared_ptr<Interceptor>>& interceptors() const { return _interceptors; }
    void addInterceptor(std::shared_ptr<Interceptor> interceptor);

    // The request description made of the client's settings and this call's.
    RequestOptions compose(const QString& path, const Options& options = {},
                           QueryParameters query = {}, RequestBody body = {}) const;

    // Runs the request stages, sends, follows redirects, applies the status
    // rule and the response stages; any failure runs the error stages and is
    // thrown as HttpError.
    QCoro::Task<HttpResponse> request(QString path, Options options = {},
                                      QueryParameters query = {}, RequestBody body = {});
    QCoro::Task<HttpResponse> fetch(RequestOptions request);

    // Like request(), but an accepted body is streamed into `savePath`
    // (created or truncated) while `onReceiveProgress` reports. On failure the
    // partly written file is removed. The response has no body or data.
    QCoro::Task<HttpResponse> download(QString urlOrPath, QString savePath,
                                       ProgressCallback onReceiveProgress = {},
                                       Options options = {}, QueryParameters query = {});

    QNetworkAccessManager* networkAccessManager() const { return _manager; }

private:
    QCoro::Task<HttpResponse> run(RequestOptions request, std::shared_ptr<DownloadTarget> target);
    // Sends the request and follows its redirects, one Exchange per hop.
    QCoro::Task<HttpResponse> transport(RequestOptions request, DownloadTarget* target);
    // The response of the last hop's answer: decoded, and checked by the status rule.
    QCoro::Task<HttpResponse> answerOf(RequestOptions request, HopAnswer answer,
                                       std::vector<RedirectRecord> redirects);

    BaseOptions _options;
    std::vector<std::shared_ptr<Interceptor>> _interceptors;
    QNetworkAccessManager* _manager;
};

}  // namespace brannoc
