#pragma once

#include "core/files/file_replacement.h"

#include <exception>
#include <string>

namespace terna::files {

// Why a system call failed, in the program's Italian whatever the user's locale: the system's
// own words (strerror) follow the locale and Qt's catalogue holds only a few of them, so a
// message could mix "Read-only file system" with "Spazio esaurito sul dispositivo". Lower case
// and with no full stop, to follow "impossibile scrivere …: ". An error number the table does
// not hold reads "errore di sistema N".
std::string errorReason(int number);

// Why a write failed: a file that is there and whose permissions forbid the write says so, any
// other failure gives its error number's reason.
std::string writeErrorReason(const WriteError &error);

// What an exception says, with a system error (a thread that cannot start) or a lack of memory
// in the same Italian words; any other exception's own text, which the program writes itself.
std::string exceptionReason(const std::exception &error);

} // namespace terna::files
