#include "core/files/error_reason.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstring>
#include <ios>
#include <new>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>

namespace {

using terna::files::errorReason;
using terna::files::exceptionReason;
using terna::files::writeErrorReason;
using terna::files::WriteError;

// Every error a file's write can meet, from the name to the last sync and the rename, and the
// ones standard output and a campaign's threads add, each with its Italian words.
const struct {
    int number;
    const char *name;
    const char *reason;
} kReasons[] = {
    {ENOSPC, "ENOSPC", "spazio esaurito sul dispositivo"},
    {EDQUOT, "EDQUOT", "quota di disco dell'utente esaurita"},
    {EROFS, "EROFS", "file system di sola lettura"},
    {EACCES, "EACCES", "permesso negato"},
    {EPERM, "EPERM", "operazione non permessa"},
    {ENOENT, "ENOENT", "file o cartella inesistente"},
    {ENOTDIR, "ENOTDIR", "una parte del percorso non è una cartella"},
    {EISDIR, "EISDIR", "il nome è quello di una cartella"},
    {ELOOP, "ELOOP", "troppi collegamenti simbolici nel percorso"},
    {ENAMETOOLONG, "ENAMETOOLONG", "nome di file troppo lungo"},
    {EFBIG, "EFBIG", "file troppo grande"},
    {EIO, "EIO", "errore di ingresso/uscita del dispositivo"},
    {ETXTBSY, "ETXTBSY", "il file è un programma in esecuzione"},
    {EEXIST, "EEXIST", "il file esiste già"},
    {EINVAL, "EINVAL", "operazione non valida per questo file"},
    {EPIPE, "EPIPE", "chi leggeva ha chiuso la pipe"},
    {EBUSY, "EBUSY", "dispositivo o risorsa occupati"},
    {EMFILE, "EMFILE", "troppi file aperti dal programma"},
    {ENFILE, "ENFILE", "troppi file aperti nel sistema"},
    {ENOMEM, "ENOMEM", "memoria esaurita"},
    {EXDEV, "EXDEV", "il file temporaneo e la destinazione sono su file system diversi"},
    {EAGAIN, "EAGAIN", "risorsa temporaneamente non disponibile"},
    {EINTR, "EINTR", "operazione interrotta da un segnale"},
    {EBADF, "EBADF", "descrittore di file non valido (uscita chiusa)"},
    {ENXIO, "ENXIO", "dispositivo o indirizzo inesistente"},
    {ENODEV, "ENODEV", "dispositivo inesistente"},
    {ENOTSUP, "ENOTSUP", "operazione non supportata dal file system"},
    {ESTALE, "ESTALE", "file remoto non più valido"},
    {ETIMEDOUT, "ETIMEDOUT", "tempo scaduto"},
    {ENOLCK, "ENOLCK", "nessun blocco disponibile"},
    {ENOSYS, "ENOSYS", "funzione non disponibile nel sistema"},
    {ESRCH, "ESRCH", "processo inesistente"},
    {ECONNRESET, "ECONNRESET", "connessione chiusa dall'altra parte"},
    {EOVERFLOW, "EOVERFLOW", "valore troppo grande per il tipo di dato"},
};

// The C library's locale for the length of a case, the process's own restored after.
class ScopedLocale {
public:
    explicit ScopedLocale(const char *name)
    {
        const char *before = std::setlocale(LC_ALL, nullptr);
        m_before = before ? before : "C";
        m_active = std::setlocale(LC_ALL, name) != nullptr;
    }
    ~ScopedLocale() { std::setlocale(LC_ALL, m_before.c_str()); }
    bool isActive() const { return m_active; }

private:
    std::string m_before;
    bool m_active = false;
};

// The same words in every locale, none of them the system's English, each error its own, and
// an error the table does not hold still said in Italian, with its number.
TEST(ErrorReason, EachErrorHasItsItalianWordsInEveryLocale)
{
    for (const char *locale : {"C", "C.UTF-8", "it_IT.UTF-8", "en_US.UTF-8"}) {
        const ScopedLocale scoped(locale);
        if (!scoped.isActive())
            continue;
        std::set<std::string> texts;
        for (const auto &item : kReasons) {
            EXPECT_EQ(errorReason(item.number), item.reason) << item.name << " in " << locale;
            texts.insert(errorReason(item.number));
        }
        EXPECT_EQ(texts.size(), std::size(kReasons)) << "two errors with one text, in " << locale;
        for (const int unknown : {0, 4095, -1}) {
            EXPECT_EQ(errorReason(unknown), "errore di sistema " + std::to_string(unknown)) << locale;
        }
    }
    const ScopedLocale english("C");
    for (const auto &item : kReasons) {
        std::string english = std::strerror(item.number);
        for (char &c : english)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_NE(errorReason(item.number), english) << item.name << ": the system's words, not the program's";
    }
}

TEST(ErrorReason, AWriteSaysAFileThatMayNotBeWrittenOrItsErrorsWords)
{
    EXPECT_EQ(writeErrorReason(WriteError{EACCES, true}), "il file esistente non si può modificare");
    EXPECT_EQ(writeErrorReason(WriteError{EPERM, true}), "il file esistente non si può modificare");
    EXPECT_EQ(writeErrorReason(WriteError{EROFS, true}), "file system di sola lettura") << "the disk's, not the file's";
    EXPECT_EQ(writeErrorReason(WriteError{ETXTBSY, true}), "il file è un programma in esecuzione");
    EXPECT_EQ(writeErrorReason(WriteError{EACCES, false}), "permesso negato");
    EXPECT_EQ(writeErrorReason(WriteError{ENOSPC, false}), "spazio esaurito sul dispositivo");
    EXPECT_EQ(writeErrorReason(WriteError{EROFS, false}), "file system di sola lettura");
}

// A thread that cannot start throws the system's error, whose what() is English; a lack of
// memory says "std::bad_alloc". Both read as the table says; the program's own errors as written.
TEST(ErrorReason, AnExceptionFromTheSystemSaysItInItalian)
{
    EXPECT_EQ(exceptionReason(std::system_error(EAGAIN, std::generic_category(), "thread")),
              "risorsa temporaneamente non disponibile");
    EXPECT_EQ(exceptionReason(std::system_error(std::make_error_code(std::errc::no_space_on_device))),
              "spazio esaurito sul dispositivo");
    EXPECT_EQ(exceptionReason(std::system_error(ENOMEM, std::system_category())), "memoria esaurita");
    EXPECT_EQ(exceptionReason(std::bad_alloc()), "memoria esaurita");
    EXPECT_EQ(exceptionReason(std::invalid_argument("troppi punti di Si/Ni (al più 6001)")),
              "troppi punti di Si/Ni (al più 6001)");
    // Another category's numbers are no system errors (the stream's 1 is no EPERM): its own text
    // stays.
    const std::ios_base::failure stream("lettura non riuscita", std::make_error_code(std::io_errc::stream));
    ASSERT_EQ(stream.code().value(), 1);
    EXPECT_EQ(exceptionReason(stream), stream.what());
}

} // namespace
