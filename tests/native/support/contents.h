// Everything a descriptor or a GPGME buffer holds, for the native tests and the fuzz targets.
#ifndef GPGMEBRIDGE_CONTENTS_H
#define GPGMEBRIDGE_CONTENTS_H

#include <gpgme.h>
#include <unistd.h>

#include <string>

// The chunks read(buffer, size) gives until it returns 0 (the end) or less (an error).
template <typename Read>
std::string read_to_end(Read read) {
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    return out;
}

// The bytes of a file (or memory file) from offset 0 to its end.
inline std::string descriptor_contents(int fd) {
    lseek(fd, 0, SEEK_SET);
    return read_to_end([fd](char* buf, size_t size) { return ::read(fd, buf, size); });
}

// The bytes of a buffer from its start; the read position is left at the end.
inline std::string contents(gpgme_data_t dh) {
    gpgme_data_seek(dh, 0, SEEK_SET);
    return read_to_end([dh](char* buf, size_t size) { return gpgme_data_read(dh, buf, size); });
}

#endif
