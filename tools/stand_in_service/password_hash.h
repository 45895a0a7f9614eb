#pragma once

#include <string>
#include <string_view>

namespace standin {

// Seeds keep passwords only as "pbkdf2_sha256$<iterations>$<salt hex>$<key hex>".
std::string hashPassword(std::string_view password, int iterations = 20000);

// False for a wrong password and for a hash text that is not of the form above.
bool verifyPassword(std::string_view password, std::string_view storedHash);

// Random bytes from the system's cryptographic source, as lower-case hex.
std::string randomHex(int bytes);

}  // namespace standin
