#include "core/files/error_reason.h"

#include <cerrno>
#include <cstddef>
#include <iterator>
#include <new>
#include <system_error>

namespace terna::files {

namespace {

// Every error a file's write can meet, from its name to its last sync and its rename, and
// the few a thread or a pipe adds; each in the words of the program's other messages.
struct Reason {
    int number;
    const char *text;
};

constexpr Reason kReasons[] = {
    {ENOSPC, "spazio esaurito sul dispositivo"},
    {EDQUOT, "quota di disco dell'utente esaurita"},
    {EROFS, "file system di sola lettura"},
    {EACCES, "permesso negato"},
    {EPERM, "operazione non permessa"},
    {ENOENT, "file o cartella inesistente"},
    {ENOTDIR, "una parte del percorso non è una cartella"},
    {EISDIR, "il nome è quello di una cartella"},
    {ELOOP, "troppi collegamenti simbolici nel percorso"},
    {ENAMETOOLONG, "nome di file troppo lungo"},
    {EFBIG, "file troppo grande"},
    {EIO, "errore di ingresso/uscita del dispositivo"},
    {ETXTBSY, "il file è un programma in esecuzione"},
    {EEXIST, "il file esiste già"},
    {EINVAL, "operazione non valida per questo file"},
    {EPIPE, "chi leggeva ha chiuso la pipe"},
    {EBUSY, "dispositivo o risorsa occupati"},
    {EMFILE, "troppi file aperti dal programma"},
    {ENFILE, "troppi file aperti nel sistema"},
    {ENOMEM, "memoria esaurita"},
    {EXDEV, "il file temporaneo e la destinazione sono su file system diversi"},
    {EAGAIN, "risorsa temporaneamente non disponibile"},
    {EINTR, "operazione interrotta da un segnale"},
    {EBADF, "descrittore di file non valido (uscita chiusa)"},
    {ENXIO, "dispositivo o indirizzo inesistente"},
    {ENODEV, "dispositivo inesistente"},
    {ENOTSUP, "operazione non supportata dal file system"},
    {ESTALE, "file remoto non più valido"},
    {ETIMEDOUT, "tempo scaduto"},
    {ENOLCK, "nessun blocco disponibile"},
    {ENOSYS, "funzione non disponibile nel sistema"},
    {ESRCH, "processo inesistente"},
    {ECONNRESET, "connessione chiusa dall'altra parte"},
    {EOVERFLOW, "valore troppo grande per il tipo di dato"},
};

// EDQUOT, EAGAIN and ENOTSUP may share a number with another error on some systems; the table
// must not hold two texts for one number.
constexpr bool eachNumberOnce()
{
    for (std::size_t i = 0; i < std::size(kReasons); ++i) {
        for (std::size_t j = i + 1; j < std::size(kReasons); ++j) {
            if (kReasons[i].number == kReasons[j].number)
                return false;
        }
    }
    return true;
}
static_assert(eachNumberOnce(), "one text for each error number");

} // namespace

std::string errorReason(int number)
{
    for (const Reason &reason : kReasons) {
        if (reason.number == number)
            return reason.text;
    }
    return "errore di sistema " + std::to_string(number);
}

std::string writeErrorReason(const WriteError &error)
{
    // Refused for its permissions; on a read-only file system, or a running program, the
    // reason is that.
    if (error.readOnlyTarget && (error.number == EACCES || error.number == EPERM))
        return "il file esistente non si può modificare";
    return errorReason(error.number);
}

std::string exceptionReason(const std::exception &error)
{
    if (const auto *system = dynamic_cast<const std::system_error *>(&error)) {
        const std::error_category &category = system->code().category();
        if (category == std::generic_category() || category == std::system_category())
            return errorReason(system->code().value());
    }
    if (dynamic_cast<const std::bad_alloc *>(&error))
        return errorReason(ENOMEM);
    return error.what();
}

} // namespace terna::files
