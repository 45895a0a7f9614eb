/*
 * Checks that the HTTP client refuses a TLS server whose certificate no trust store knows. An
 * httplib TLS server on loopback presents a freshly made self-signed certificate, and the client
 * sends a request carrying an Authorization header. The test expects a BadCertificate error whose
 * message mentions the self-signed cause, no response, and no request reaching the handler.
 */
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "service_client/http/http_client.h"
#include "service_client/tests/test_server.h"
#include "testing/errors.h"

using brannoc::HttpClient;
using brannoc::HttpError;
using brannoc::HttpErrorKind;
using sorvan::testkit::errorOf;
using sorvan::testkit::runTask;

namespace {

// A freshly made self-signed certificate for 127.0.0.1: no trust store knows it.
struct SelfSigned
{
    SelfSigned()
    {
        // Makes a 2048-bit RSA key, a certificate with serial 1 valid from now for 3600 seconds,
        // and subject CN 127.0.0.1.
        key = EVP_RSA_gen(2048);
        cert = X509_new();
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), 0);
        X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
        X509_set_pubkey(cert, key);
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                                   reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        // Using the subject as the issuer and signing with the certificate's own key makes it
        // self-signed.
        X509_set_issuer_name(cert, name);
        X509_sign(cert, key, EVP_sha256());
    }
    ~SelfSigned()
    {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
};

TEST(Tls, CertificateErrorsAreNeverIgnored)
{
    SelfSigned identity;
    httplib::SSLServer server(identity.cert, identity.key);
    // Atomic, because the handler runs on the server's thread while the test reads the count on
    // its own.
    std::atomic<int> served{0};
    server.Get(".*", [&](const httplib::Request&, httplib::Response& res) {
        ++served;
        res.set_content("{}", "application/json");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread thread([&] { server.listen_after_bind(); });
    while (!server.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    HttpClient client;
    client.options().headers.set("Authorization", "Bearer secret");
    const auto out =
        runTask(client.request(QStringLiteral("https://127.0.0.1:%1/api/v2/user/me/").arg(port)));
    // The server is stopped and joined before the expectations, so the thread has ended however
    // they turn out.
    server.stop();
    thread.join();

    const HttpError e = errorOf<HttpError>(out);
    EXPECT_EQ(e.kind(), HttpErrorKind::BadCertificate) << e.what();
    EXPECT_TRUE(e.message().contains(QStringLiteral("self"), Qt::CaseInsensitive)) << e.what();
    EXPECT_FALSE(e.response());
    // Zero handler calls shows the handshake failed before any request, and so before the
    // Authorization header, was delivered.
    EXPECT_EQ(served.load(), 0);
}

}  // namespace
