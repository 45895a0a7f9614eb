/*
 * Creates download part files, tracks the ones still open and sweeps away the ones that are left
 * over. create picks a fresh name (partFilePrefix plus 12 hex digits of a UUID) and opens it
 * exclusively. On Unix it also holds an flock on the descriptor until moveTo or remove calls
 * release. Each live path stays in the process-wide InFlight set, which a Qt post routine and
 * InFlight's destructor empty at exit. The sweeps match names of the same shape and unlink only
 * files whose lock they can take, so a part file that another running instance holds is kept.
 */
#include "app/core/models/part_file.h"

#include "app/core/console.h"
#include "local_db/utility/folders.h"

#include <QCoreApplication>
#include <QFile>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>
#include <QtGlobal>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <set>
#include <system_error>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace sorvan::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPartInfix = ".part-";
// With the infix the suffix is 6 + 12 = 18 bytes, which partFilePrefix and isPartFileName both
// subtract.
constexpr std::size_t kPartIdLength = 12;

// The part files this program has open, removed when it ends: a transfer cut by the close never
// resumes to remove its own.
struct InFlight
{
    // Every access to paths holds this mutex: the PartFile constructor, release, and removeAll at
    // exit.
    std::mutex mutex;
    std::set<std::string> paths;

    void removeAll()
    {
        const std::lock_guard lock(mutex);
        for (const std::string& path : paths) {
            // Errors are ignored because a listed file may already be gone.
            std::error_code ignored;
            fs::remove(path, ignored);
        }
        paths.clear();
    }
    // Static objects go after the application object: the files of a program that ends without
    // one are removed here.
    ~InFlight() { removeAll(); }
};

InFlight& inFlight()
{
    // The function-local static is built on first use, so it exists before the first PartFile
    // registers.
    static InFlight files;
    return files;
}

void watchForTheEnd()
{
    static bool watching = false;
    // The flag is set only once an application object exists, so a PartFile created before it
    // tries again to register on its next construction.
    if (!watching && QCoreApplication::instance() != nullptr) {
        watching = true;
        qAddPostRoutine(&removePartFilesInFlight);
    }
}

std::system_error systemError(int code, const std::string& what)
{
    return std::system_error(std::error_code(code, std::generic_category()), what);
}

// Cut to at most `bytes`, at the start of a UTF-8 sequence.
std::string_view utf8Prefix(std::string_view text, std::size_t bytes)
{
    if (text.size() <= bytes) {
        return text;
    }
    // Steps back while the byte at the cut is a UTF-8 continuation byte (10xxxxxx). Example: "aé"
    // is 61 C3 A9; a cut at 2 lands on A9, so bytes drops to 1 and "a" is returned.
    while (bytes > 0 && (static_cast<unsigned char>(text[bytes]) & 0xC0) == 0x80) {
        --bytes;
    }
    return text.substr(0, bytes);
}

bool isHexTail(std::string_view name, std::size_t from)
{
    return std::all_of(name.begin() + from, name.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// Removes a part file unless a running program holds its lock.
bool removeUnlessWritten(const fs::path& path)
{
#ifdef Q_OS_UNIX
    // O_NOFOLLOW keeps a symlink from being opened. A failed open, for example because the file is
    // already gone, counts as not removed.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool removed = false;
    // With LOCK_NB, a lock held by a live PartFile makes flock fail at once and the file stays.
    // Closing fd drops a lock taken here.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        removed = ::unlink(path.c_str()) == 0;
    }
    ::close(fd);
    return removed;
#else
    // Elsewhere a file that is open for writing cannot be removed.
    std::error_code error;
    return fs::remove(path, error);
#endif
}

}  // namespace

PartFile::PartFile(std::string path, int handle) : _path(std::move(path)), _handle(handle)
{
    watchForTheEnd();
    const std::lock_guard lock(inFlight().mutex);
    inFlight().paths.insert(_path);
}

PartFile::~PartFile()
{
    remove();
}

std::unique_ptr<PartFile> PartFile::create(const std::string& targetPath, std::size_t nameMax)
{
    const fs::path target(targetPath);
    const std::string prefix =
        (target.parent_path() / partFilePrefix(target.filename().string(), nameMax)).string();
    // Starts at EEXIST, so eight name collisions in a row report "file exists".
    int lastError = EEXIST;
    // A name already taken (a leftover a running program holds) is passed over.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::string path =
            prefix +
            QUuid::createUuid().toString(QUuid::Id128).left(kPartIdLength).toLower().toStdString();
#ifdef Q_OS_UNIX
        // O_EXCL makes a collision fail with EEXIST, which tries a new name; any other error ends
        // the attempts.
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) {
            lastError = errno;
            if (lastError == EEXIST) {
                continue;
            }
            break;
        }
        // If the lock cannot be taken, the new file is closed, unlinked and reported; it is not
        // kept unlocked.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            lastError = errno;
            ::close(fd);
            ::unlink(path.c_str());
            break;
        }
        return std::unique_ptr<PartFile>(new PartFile(path, fd));
#else
        // NewOnly refuses an existing file. The file is closed at once and stored with handle -1,
        // so here nothing locks it.
        QFile file(QString::fromStdString(path));
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            file.close();
            return std::unique_ptr<PartFile>(new PartFile(path, -1));
        }
        // Only an existing file counts as a collision; any other failure is reported as EIO.
        lastError = file.exists() ? EEXIST : EIO;
        if (lastError != EEXIST) {
            break;
        }
#endif
    }
    throw systemError(lastError, "Cannot create a temporary file beside " + targetPath);
}

void PartFile::release()
{
    // _done makes release, remove and moveTo act once, so the destructor does nothing after a
    // successful moveTo.
    if (_done) {
        return;
    }
    _done = true;
    {
        const std::lock_guard lock(inFlight().mutex);
        inFlight().paths.erase(_path);
    }
#ifdef Q_OS_UNIX
    // Closing the descriptor also drops its flock.
    if (_handle >= 0) {
        ::close(_handle);
        _handle = -1;
    }
#endif
}

void PartFile::moveTo(const std::string& targetPath)
{
    if (_done) {
        throw systemError(ENOENT, "The temporary file of " + targetPath + " is gone");
    }
    std::error_code error;
    // Still locked while it is renamed, so no sweep takes it for a leftover meanwhile.
    fs::rename(_path, targetPath, error);
    // On failure _done stays false, so the file stays registered and the destructor removes it.
    if (error) {
        throw std::system_error(error, "Cannot move the download into " + targetPath);
    }
    release();
}

void PartFile::remove()
{
    if (_done) {
        return;
    }
    std::error_code ignored;
    // Even when the removal fails the path is dropped from the set; the file is then left for a
    // later sweep.
    fs::remove(_path, ignored);
    release();
}

std::string partFilePrefix(std::string_view fileName, std::size_t nameMax)
{
    const std::size_t suffix = kPartInfix.size() + kPartIdLength;
    // Example: nameMax 255 leaves 255 − 18 = 237 bytes for the target's name.
    const std::size_t room = nameMax > suffix ? nameMax - suffix : 1;
    return std::string(utf8Prefix(fileName, room)) + std::string(kPartInfix);
}

bool isPartFileName(std::string_view name)
{
    const std::size_t suffix = kPartInfix.size() + kPartIdLength;
    return name.size() > suffix &&
           name.substr(name.size() - suffix, kPartInfix.size()) == kPartInfix &&
           isHexTail(name, name.size() - kPartIdLength);
}

void removeLeftoverPartFiles(const std::string& targetPath, std::size_t nameMax)
{
    const fs::path target(targetPath);
    const std::string prefix = partFilePrefix(target.filename().string(), nameMax);
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(target.parent_path(), error)) {
        const std::string name = entry.path().filename().string();
        // The exact length and the hex tail limit the match to this target's part files, so a
        // target "ab" is not swept for a target "a".
        if (name.size() == prefix.size() + kPartIdLength && name.starts_with(prefix) &&
            isHexTail(name, prefix.size())) {
            removeUnlessWritten(entry.path());
        }
    }
}

int removeLeftoverPartFilesBelow(const std::string& dataFolder)
{
    // Scope, dataset, file and version folders, then the files.
    constexpr int kFileDepth = 4;
    int removed = 0;
    std::error_code error;
    fs::recursive_directory_iterator it(dataFolder, fs::directory_options::skip_permission_denied,
                                        error);
    // increment(error) ends the walk at the first error instead of throwing.
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        std::error_code ignored;
        // symlink_status does not follow links, so a linked folder or file is neither entered nor
        // removed.
        const fs::file_status status = it->symlink_status(ignored);
        if (fs::is_directory(status)) {
            if (it.depth() >= kFileDepth) {
                it.disable_recursion_pending();
            }
            continue;
        }
        if (it.depth() == kFileDepth && fs::is_regular_file(status) &&
            isPartFileName(it->path().filename().string()) && removeUnlessWritten(it->path())) {
            ++removed;
        }
    }
    return removed;
}

void removePartFilesInFlight()
{
    inFlight().removeAll();
}

void removeLeftoverPartFilesInBackground()
{
    std::string folder;
    try {
        // getDataDir can throw; the failure is logged and the sweep is skipped.
        folder = db::getDataDir();
    } catch (const std::exception& e) {
        consoleTrace(QStringLiteral("no data folder to clean: ") + QString::fromUtf8(e.what()));
        return;
    }
    // A large data folder takes a while to walk; nothing waits for it.
    (void)QtConcurrent::run([folder] {
        const int removed = removeLeftoverPartFilesBelow(folder);
        if (removed > 0) {
            consoleTrace(QStringLiteral("removed %1 unfinished download(s)").arg(removed));
        }
    });
}

}  // namespace sorvan::app
