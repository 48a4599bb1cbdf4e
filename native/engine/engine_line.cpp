/*
 * Repeats write on whatever part of the buffer is still unwritten until none is left; a length of
 * zero succeeds at once without touching the descriptor.
 */
#include "engine/engine_line.h"

#include <cerrno>
#include <unistd.h>

bool write_fully(int fd, const char* buf, size_t len) {
    while (len > 0) {
        const ssize_t n = ::write(fd, buf, len);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {  // no progress: give up rather than spin
            errno = EIO;
            return false;
        }
        buf += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}
