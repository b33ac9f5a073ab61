// Writes SIZE bytes to FILE the way every export does, for a test to watch its system calls:
// status 0 when the file is written, 1 with the reason on standard error.
#include "window/export/save_file.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: write_one_file FILE SIZE\n");
        return 2;
    }
    const QByteArray bytes(std::atoi(argv[2]), 'x');
    QString error;
    if (!writeFileAtomically(QString::fromLocal8Bit(argv[1]), bytes, &error)) {
        std::fprintf(stderr, "write_one_file: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
