#pragma once

#include <string>
#include <string_view>

namespace terna::files {

// Why a file could not be written: the system's error number, and whether it was an existing
// file that may not be written, refused before anything was made.
struct WriteError {
    int number = 0;
    bool readOnlyTarget = false;
};

// The one way the program writes a file: every export of the windows and the batch mode's CSV.
// The bytes go to a temporary file beside the target, which takes the target's name only once
// they are all written and synced to the disk, so a failure at any step leaves an existing file
// as it was and makes none; after the rename the folder is synced too, so that the new name
// lasts. A symbolic link is followed, so the file it names is replaced and the link stays; an
// existing file keeps its permissions, and one that may not be written is refused, as an editor
// would. A device or a pipe (/dev/stdout, a FIFO) cannot be replaced: it is written as it is.
//
// The temporary file is made when the object is, so that a name that cannot be written fails
// before the bytes are made (the batch mode's campaign can take minutes); it goes again unless
// commit() succeeded.
class FileReplacement {
public:
    explicit FileReplacement(const std::string &path);
    // Standard output, written as a device is ("-" on the command line).
    struct StandardOutput {};
    explicit FileReplacement(StandardOutput);
    ~FileReplacement();
    FileReplacement(const FileReplacement &) = delete;
    FileReplacement &operator=(const FileReplacement &) = delete;

    // Whether the target can be written: false when the name is refused (a folder, a file that
    // may not be written, a folder that is not there), with error() saying why.
    bool isOpen() const { return m_fd >= 0; }
    // Writes the bytes, syncs them and gives them the target's name; once only. False with
    // error() set when any step fails, the target then as it was.
    bool commit(std::string_view bytes);
    const WriteError &error() const { return m_error; }

private:
    bool fail(int number);
    bool writeAll(std::string_view bytes);
    void syncFolder() const;

    std::string m_target;
    std::string m_temporary;
    int m_fd = -1;
    bool m_ownsDescriptor = true;
    bool m_created = false;   // the temporary file exists, to be removed unless committed
    bool m_committed = false;
    bool m_direct = false;    // a device, a pipe or standard output: written in place
    WriteError m_error;
};

// The whole write at once: made, committed, and the reason in *error on failure.
bool replaceFile(const std::string &path, std::string_view bytes, WriteError *error = nullptr);

} // namespace terna::files
