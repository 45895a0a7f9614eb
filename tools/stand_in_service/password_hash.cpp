/*
 * Stores and checks passwords as 32-byte PBKDF2-HMAC-SHA256 keys, written as one text of four
 * '$'-separated fields: scheme, iteration count, salt hex and key hex. hashPassword draws a fresh
 * salt and derives the key. verifyPassword splits a stored text back into its fields, rejects
 * anything malformed, derives the key again with the stored salt and count, and compares the two.
 */
#include "tools/stand_in_service/password_hash.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QRandomGenerator>

#include <charconv>
#include <vector>

namespace standin {

namespace {

constexpr std::string_view kScheme = "pbkdf2_sha256";
constexpr int kKeyLength = 32;

QByteArray derive(std::string_view password, const QByteArray& salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(
        QCryptographicHash::Sha256,
        QByteArray(password.data(), static_cast<qsizetype>(password.size())), salt, iterations,
        kKeyLength);
}

// Empty fields are kept, so "a$$b" yields three parts and an empty text yields one empty part;
// verifyPassword relies on this to count fields exactly.
std::vector<std::string_view> split(std::string_view text, char sep)
{
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        size_t pos = text.find(sep, start);
        parts.push_back(text.substr(start, pos == std::string_view::npos ? pos : pos - start));
        if (pos == std::string_view::npos)
            break;
        start = pos + 1;
    }
    return parts;
}

// Every byte pair is XORed into one accumulator, so the loop runs the full length whatever the
// first mismatch; only a length difference returns early.
bool constantTimeEqual(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace

std::string randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(raw.begin(), raw.end());
    return raw.toHex().toStdString();
}

std::string hashPassword(std::string_view password, int iterations)
{
    // The hex round trip yields 16 random raw bytes for the salt.
    QByteArray salt = QByteArray::fromHex(QByteArray::fromStdString(randomHex(16)));
    QByteArray key = derive(password, salt, iterations);
    return std::string(kScheme) + "$" + std::to_string(iterations) + "$" +
           salt.toHex().toStdString() + "$" + key.toHex().toStdString();
}

bool verifyPassword(std::string_view password, std::string_view storedHash)
{
    auto parts = split(storedHash, '$');
    if (parts.size() != 4 || parts[0] != kScheme)
        return false;
    int iterations = 0;
    auto [end, ec] =
        std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), iterations);
    // The count must be digits only, must fill the whole field and must lie between 1 and ten
    // million; "20000x" and "0" are both refused.
    if (ec != std::errc() || end != parts[1].data() + parts[1].size() || iterations < 1 ||
        iterations > 10000000)
        return false;
    QByteArray salt = QByteArray::fromHex(QByteArray(parts[2].data(), parts[2].size()));
    QByteArray expected = QByteArray::fromHex(QByteArray(parts[3].data(), parts[3].size()));
    // An empty salt, or a key that does not decode to exactly 32 bytes, is refused before any key
    // is derived.
    if (salt.isEmpty() || expected.size() != kKeyLength)
        return false;
    return constantTimeEqual(derive(password, salt, iterations), expected);
}

}  // namespace standin
