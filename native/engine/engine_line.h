// Writing whole buffers to a descriptor: answers to the engine through the descriptor that GPGME
// hands to a callback, and the gathered chunks of a file's output.
#ifndef GPGMEBRIDGE_ENGINE_LINE_H
#define GPGMEBRIDGE_ENGINE_LINE_H

#include <cstddef>

// Writes all of buf to fd: a short write goes on with the rest and an interrupted one is
// repeated, since the engine waits for a whole line. False, with errno set, when the descriptor
// fails.
bool write_fully(int fd, const char* buf, size_t len);

#endif
