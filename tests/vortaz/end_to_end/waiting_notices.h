#ifndef VORTAZ_WAITING_NOTICES_H
#define VORTAZ_WAITING_NOTICES_H

// The program names a source slow to start (a busy machine) while it waits
// for its first data, a line each, between the dialogs and the meter lines.

#include <string>

// Past such lines from `from` on.
inline std::size_t after_waiting_notices(const std::string &text, std::size_t from)
{
    const std::string waiting = "Waiting for recorded data from ";
    while (text.compare(from, waiting.size(), waiting) == 0) {
        const std::size_t end = text.find('\n', from);
        if (end == std::string::npos)
            break;
        from = end + 1;
    }
    return from;
}

#endif
