#include "core/files/file_replacement.h"
#include "support/file_size_limit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using terna::files::FileReplacement;
using terna::files::replaceFile;
using terna::files::WriteError;

const std::string kOld = "contenuto di prima\n";

std::string contents(const fs::path &path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

void writePlain(const fs::path &path, const std::string &bytes, fs::perms mode = fs::perms(0644))
{
    std::ofstream(path, std::ios::binary) << bytes;
    fs::permissions(path, mode);
}

fs::perms modeOf(const fs::path &path)
{
    return fs::status(path).permissions() & fs::perms::mask;
}

// A folder of its own for each case, gone with it: an old file, a subfolder and a plain file a
// name might take for a folder.
struct Folder {
    fs::path root;

    Folder()
    {
        char name[] = "/tmp/file-replacement-XXXXXX";
        root = ::mkdtemp(name);
        writePlain(root / "vecchio.txt", kOld, fs::perms(0640));
        fs::create_directory(root / "cartella");
        writePlain(root / "documento", kOld);
    }
    ~Folder() { fs::remove_all(root); }
    std::set<std::string> names(const char *subfolder = ".") const
    {
        std::set<std::string> found;
        for (const fs::directory_entry &entry : fs::directory_iterator(root / subfolder))
            found.insert(entry.path().filename().string());
        return found;
    }
};

const std::set<std::string> kStart{"vecchio.txt", "cartella", "documento"};

// The umask for the length of a case, the process's own restored after.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : m_before(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_before); }

private:
    mode_t m_before;
};

// Every write that replaces a file: the bytes in place, the permissions a new file gets from the
// umask or an old one keeps, a link left a link, and nothing else in the folder.
TEST(FileReplacement, ReplacesTheFileTheNameLeadsToAndKeepsItsPermissions)
{
    const std::string bytes(70000, 'x');
    const struct {
        const char *what;
        std::function<void(const Folder &)> prepare;
        const char *name;       // what is written to
        const char *written;    // the file that must hold the bytes
        fs::perms mode;
        std::set<std::string> after;
    } cases[] = {
        {"a new file, the umask's 027 leaving 0640", {}, "nuovo.txt", "nuovo.txt", fs::perms(0640),
         {"vecchio.txt", "cartella", "documento", "nuovo.txt"}},
        {"an old file of 0640", {}, "vecchio.txt", "vecchio.txt", fs::perms(0640), kStart},
        {"an old file of 0600, not the umask's", [](const Folder &f) { fs::permissions(f.root / "vecchio.txt", fs::perms(0600)); },
         "vecchio.txt", "vecchio.txt", fs::perms(0600), kStart},
        {"an old file of 0755", [](const Folder &f) { fs::permissions(f.root / "vecchio.txt", fs::perms(0755)); },
         "vecchio.txt", "vecchio.txt", fs::perms(0755), kStart},
        {"a link to an old file", [](const Folder &f) { fs::create_symlink("vecchio.txt", f.root / "legame"); },
         "legame", "vecchio.txt", fs::perms(0640), {"vecchio.txt", "cartella", "documento", "legame"}},
        {"a link into the subfolder",
         [](const Folder &f) {
             writePlain(f.root / "cartella" / "dentro.txt", kOld, fs::perms(0604));
             fs::create_symlink("cartella/dentro.txt", f.root / "legame");
         },
         "legame", "cartella/dentro.txt", fs::perms(0604), {"vecchio.txt", "cartella", "documento", "legame"}},
    };
    for (const auto &item : cases) {
        const Folder folder;
        if (item.prepare)
            item.prepare(folder);
        const ScopedUmask umask(027);
        WriteError error;
        ASSERT_TRUE(replaceFile(folder.root / item.name, bytes, &error)) << item.what << ": errno " << error.number;
        EXPECT_EQ(contents(folder.root / item.written), bytes) << item.what;
        EXPECT_EQ(modeOf(folder.root / item.written), item.mode) << item.what;
        EXPECT_EQ(fs::is_symlink(folder.root / item.name), std::string(item.name) == "legame") << item.what;
        EXPECT_EQ(folder.names(), item.after) << item.what << ": no temporary file left";
        if (std::string(item.written) == "cartella/dentro.txt") {
            EXPECT_EQ(folder.names("cartella"), std::set<std::string>{"dentro.txt"}) << item.what << ": none left there";
        }
    }
}

// Every name that cannot be written says why and leaves the folder as it was: refused before
// anything is made, or failing at the write, past the size a file may grow to.
TEST(FileReplacement, AFailureSaysWhyAndLeavesTheFolderAsItWas)
{
    const struct {
        const char *what;
        const char *name;
        std::optional<rlim_t> sizeLimit; // the disk full after so many bytes
        int error;
        bool opens;                      // the name is taken; only the write fails
    } cases[] = {
        {"a folder", "cartella", std::nullopt, EISDIR, false},
        {"a folder that is not there", "manca/nuovo.txt", std::nullopt, ENOENT, false},
        {"a file taken for a folder", "documento/figlio.txt", std::nullopt, ENOTDIR, false},
        {"an old file past the size limit", "vecchio.txt", 4096, EFBIG, true},
        {"a new file past the size limit", "nuovo.txt", 4096, EFBIG, true},
    };
    for (const auto &item : cases) {
        const Folder folder;
        WriteError error;
        bool written = true;
        {
            std::optional<FileSizeLimit> limit;
            if (item.sizeLimit) {
                limit.emplace(*item.sizeLimit);
                ASSERT_TRUE(limit->isActive());
            }
            FileReplacement file(folder.root / item.name);
            EXPECT_EQ(file.isOpen(), item.opens) << item.what;
            written = file.isOpen() && file.commit(std::string(10000, 'x'));
            error = file.error();
        }
        EXPECT_FALSE(written) << item.what;
        EXPECT_EQ(error.number, item.error) << item.what << ": " << std::strerror(error.number);
        EXPECT_FALSE(error.readOnlyTarget) << item.what;
        EXPECT_EQ(folder.names(), kStart) << item.what << ": no file made, none left behind";
        EXPECT_EQ(contents(folder.root / "vecchio.txt"), kOld) << item.what;
        EXPECT_EQ(contents(folder.root / "documento"), kOld) << item.what;
        EXPECT_EQ(modeOf(folder.root / "vecchio.txt"), fs::perms(0640)) << item.what;
    }
}

// An old file that may not be written is refused as an editor would refuse it, though its folder
// would take a new file beside it. Root may write any file, so the write is made by a child
// process that has given up root for an ordinary user.
TEST(FileReplacement, AnOldFileThatMayNotBeWrittenIsRefused)
{
    const Folder folder;
    fs::permissions(folder.root / "vecchio.txt", fs::perms(0444));
    fs::permissions(folder.root, fs::perms(0777));
    // The child's findings as bits of its status: refused, with EACCES, as a read-only target.
    const auto attempt = [&] {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            return 8;
        WriteError error;
        const bool written = replaceFile(folder.root / "vecchio.txt", "nuovo", &error);
        return (written ? 0 : 1) | (error.number == EACCES ? 2 : 0) | (error.readOnlyTarget ? 4 : 0);
    };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(attempt());
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_NE(WEXITSTATUS(status) & 8, 8) << "the child could not give up root";
    EXPECT_EQ(WEXITSTATUS(status), 1 | 2 | 4) << "refused, with EACCES, as a file that may not be written";
    EXPECT_EQ(contents(folder.root / "vecchio.txt"), kOld);
    EXPECT_EQ(folder.names(), kStart);
}

// The temporary file is made with the object, so that a name is known good before the bytes are
// made; it goes with the object unless committed, and the old file is untouched meanwhile.
TEST(FileReplacement, TheTemporaryFileIsMadeAtOnceAndGoesUnlessCommitted)
{
    for (const bool commit : {false, true}) {
        const Folder folder;
        {
            FileReplacement file(folder.root / "vecchio.txt");
            ASSERT_TRUE(file.isOpen());
            const std::set<std::string> pending = folder.names();
            ASSERT_EQ(pending.size(), kStart.size() + 1);
            std::set<std::string> made;
            std::set_difference(pending.begin(), pending.end(), kStart.begin(), kStart.end(),
                                std::inserter(made, made.begin()));
            EXPECT_EQ(made.begin()->rfind("vecchio.txt.", 0), 0u) << *made.begin() << ": beside its target";
            EXPECT_EQ(modeOf(folder.root / *made.begin()), fs::perms(0640)) << "the old file's permissions already";
            EXPECT_EQ(contents(folder.root / "vecchio.txt"), kOld);
            if (commit) {
                EXPECT_TRUE(file.commit("nuovo\n"));
            }
        }
        EXPECT_EQ(folder.names(), kStart) << (commit ? "committed" : "dropped");
        EXPECT_EQ(contents(folder.root / "vecchio.txt"), commit ? "nuovo\n" : kOld);
    }
}

// A pipe cannot be replaced: it is written as it is, and stays a pipe. The same for standard
// output, here made a pipe too. The pipe's reading end is open before the write, so that the
// write does not wait for a reader, and the bytes fit in what a pipe holds, so that they can be
// read after it: a pipe replaced by a file is left empty.
TEST(FileReplacement, APipeAndStandardOutputAreWrittenAsTheyAre)
{
    const std::string bytes(30000, 'y');
    for (const bool standardOutput : {false, true}) {
        const Folder folder;
        const fs::path fifo = folder.root / "tubo";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const int reading = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(reading, 0);
        bool written = false;
        if (standardOutput) {
            std::fflush(stdout);
            const int saved = ::dup(STDOUT_FILENO);
            const int pipe = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
            ::dup2(pipe, STDOUT_FILENO);
            ::close(pipe);
            written = FileReplacement(FileReplacement::StandardOutput{}).commit(bytes);
            ::dup2(saved, STDOUT_FILENO);
            ::close(saved);
        } else {
            written = replaceFile(fifo, bytes);
        }
        std::string read(bytes.size() + 1, '\0');
        const ssize_t got = ::read(reading, read.data(), read.size());
        read.resize(std::size_t(std::max<ssize_t>(got, 0)));
        ::close(reading);
        const char *what = standardOutput ? "standard output" : "a FIFO";
        EXPECT_TRUE(written) << what;
        EXPECT_EQ(read, bytes) << what;
        EXPECT_TRUE(fs::is_fifo(fifo)) << what;
        EXPECT_EQ(folder.names(), (std::set<std::string>{"vecchio.txt", "cartella", "documento", "tubo"})) << what;
    }
}

} // namespace
