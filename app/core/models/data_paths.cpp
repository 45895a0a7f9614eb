/*
 * Builds file paths under a data folder and checks that given paths stay inside it; every refusal
 * throws UnsafePathError with the offending text passed through printableText. makeDataFilePath
 * first checks each uuid part with isUuidText and the file name with isPlainFileName. It then
 * joins the parts as folder/scope/dataset/file/version/name and hands the result to
 * checkedDataPath. checkedDataPath compares the normalised path with the normalised data folder
 * component by component.
 */
#include "app/core/models/data_paths.h"

#include <filesystem>

namespace sorvan::app {

namespace fs = std::filesystem;

// Tab, newline, carriage return and backslash get two-character escapes. Other bytes below 0x20,
// and 0x7f, become \x with two lowercase hex digits; byte 0x1b, for instance, gives "\x1b".
std::string printableText(std::string_view text)
{
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '\\':
                out += "\\\\";
                continue;
            case '\n':
                out += "\\n";
                continue;
            case '\r':
                out += "\\r";
                continue;
            case '\t':
                out += "\\t";
                continue;
            default:
                break;
        }
        if (c < 0x20 || c == 0x7f) {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 0xf];
        } else if (c == 0xc2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
            // The C1 controls, U+0080 to U+009F, in UTF-8.
            const auto d = static_cast<unsigned char>(text[++i]);
            out += "\\u00";
            out += hex[d >> 4];
            out += hex[d & 0xf];
        } else {
            // Every other byte is copied unchanged, so other UTF-8 sequences pass through intact.
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Exactly 36 characters, with hyphens at 8, 13, 18 and 23 and hex digits of either case everywhere
// else.
bool isUuidText(std::string_view t)
{
    if (t.size() != 36) {
        return false;
    }
    for (size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') {
                return false;
            }
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

bool isPlainFileName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    for (const char c : name) {
        // The cast makes bytes from 0x80 up compare as large values, so names in UTF-8 are not
        // taken for control characters.
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return false;
        }
    }
    return true;
}

std::string checkedDataPath(const std::string& dataFolder, const std::string& path)
{
    // Normalising is purely textual: "/data/a/../b" becomes "/data/b" without asking the file
    // system.
    const fs::path root = fs::path(dataFolder).lexically_normal();
    const fs::path p = fs::path(path).lexically_normal();
    if (!p.is_absolute() || !root.is_absolute()) {
        throw UnsafePathError("Refusing a path that is not absolute: " + printableText(path));
    }
    // Both normalised: the path must start with every component of the root and go further.
    auto r = root.begin();
    auto q = p.begin();
    // A root given with a trailing slash ends in an empty component; stopping there lets "/data/"
    // accept "/data/x".
    for (; r != root.end() && !r->empty(); ++r, ++q) {
        if (q == p.end() || *q != *r) {
            throw UnsafePathError("Refusing a path outside the data folder: " +
                                  printableText(path));
        }
    }
    // A path that has only the root's components, or only an empty one after them, names the
    // folder itself.
    if (q == p.end() || q->empty()) {
        throw UnsafePathError("Refusing a path that is the data folder itself: " +
                              printableText(path));
    }
    for (auto it = q; it != p.end(); ++it) {
        if (*it == "..") {
            throw UnsafePathError("Refusing a path outside the data folder: " +
                                  printableText(path));
        }
    }
    return p.string();
}

std::string makeDataFilePath(const std::string& dataFolder, const std::string& scopeUuid,
                             const std::string& datasetUuid, const std::string& fileUuid,
                             int64_t versionId, const std::string& fileName)
{
    for (const auto* part : {&scopeUuid, &datasetUuid, &fileUuid}) {
        if (!isUuidText(*part)) {
            throw UnsafePathError("Refusing a file path with the uuid part \"" +
                                  printableText(*part) + "\"");
        }
    }
    if (!isPlainFileName(fileName)) {
        throw UnsafePathError("Refusing a file path with the file name \"" +
                              printableText(fileName) + "\"");
    }
    std::string folder = dataFolder;
    // Both "/data" and "/data/" give "/data/<scope>/…"; version 3 becomes the component "3".
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    const std::string path = folder + scopeUuid + "/" + datasetUuid + "/" + fileUuid + "/" +
                             std::to_string(versionId) + "/" + fileName;
    // The original folder text is checked, not the one with the added slash; an empty folder is
    // refused here because it is not absolute.
    return checkedDataPath(dataFolder, path);
}

}  // namespace sorvan::app
