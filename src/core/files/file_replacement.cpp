#include "core/files/file_replacement.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace terna::files {

namespace {

// A new name beside the target, "dati.csv.k3Xq9Z", made with O_EXCL so that no other file is
// ever opened in its place. Opened with the mode given, which the process's umask narrows as it
// would any new file.
int createTemporary(const std::string &target, mode_t mode, std::string &name)
{
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::uniform_int_distribution<int> letter(0, int(sizeof kLetters) - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = target + '.';
        for (int i = 0; i < 6; ++i)
            name += kLetters[letter(device)];
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// The folder a path names its file in: "." for a bare name.
std::string folderOf(const std::string &path)
{
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

FileReplacement::FileReplacement(const std::string &path) : m_target(path)
{
    // A new file's permissions are what the umask leaves of 0666, as for any file made.
    std::optional<mode_t> kept;
    struct stat existing = {};
    if (::stat(m_target.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) {
            fail(EISDIR);
            return;
        }
        if (!S_ISREG(existing.st_mode)) {
            m_direct = true;
            m_fd = ::open(m_target.c_str(), O_WRONLY | O_CLOEXEC);
            if (m_fd < 0)
                fail(errno);
            return;
        }
        if (::access(m_target.c_str(), W_OK) != 0) {
            m_error = {errno, true};
            return;
        }
        if (char *resolved = ::realpath(m_target.c_str(), nullptr)) {
            m_target = resolved;
            std::free(resolved);
        }
        kept = existing.st_mode & 07777;
    }
    // Unreadable to others until it has the old file's own permissions.
    m_fd = createTemporary(m_target, kept ? 0600 : 0666, m_temporary);
    if (m_fd < 0) {
        fail(errno);
        return;
    }
    m_created = true;
    if (kept)
        ::fchmod(m_fd, *kept);
}

FileReplacement::FileReplacement(StandardOutput) : m_fd(STDOUT_FILENO), m_ownsDescriptor(false), m_direct(true) {}

FileReplacement::~FileReplacement()
{
    if (m_fd >= 0 && m_ownsDescriptor)
        ::close(m_fd);
    if (m_created && !m_committed)
        ::unlink(m_temporary.c_str());
}

bool FileReplacement::fail(int number)
{
    m_error = {number, false};
    return false;
}

bool FileReplacement::writeAll(std::string_view bytes)
{
    const char *data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(m_fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return fail(written < 0 ? errno : EIO);
        data += written;
        left -= std::size_t(written);
    }
    return true;
}

bool FileReplacement::commit(std::string_view bytes)
{
    if (m_fd < 0)
        return false;
    if (!writeAll(bytes))
        return false;
    // Some file systems report a lack of room only when the data reach the disk. A device or a
    // pipe may not sync (EINVAL, EROFS): what it was given is all there is to check.
    if (::fsync(m_fd) != 0 && errno != EINVAL && errno != EROFS)
        return fail(errno);
    const int fd = m_fd;
    m_fd = -1;
    if (m_ownsDescriptor && ::close(fd) != 0)
        return fail(errno);
    if (!m_direct) {
        if (::rename(m_temporary.c_str(), m_target.c_str()) != 0)
            return fail(errno);
        syncFolder();
    }
    m_committed = true;
    return true;
}

// The rename is in the folder: synced, it lasts a power cut. The file is in place whole by
// now and the old one gone, so a folder that does not sync fails nothing: no failure could
// keep the old file any more.
void FileReplacement::syncFolder() const
{
    const int folder = ::open(folderOf(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

bool replaceFile(const std::string &path, std::string_view bytes, WriteError *error)
{
    FileReplacement file(path);
    const bool written = file.isOpen() && file.commit(bytes);
    if (!written && error)
        *error = file.error();
    return written;
}

} // namespace terna::files
