// Writes the generated test tune as raw 16-bit mono at 44100 Hz to standard
// output, for pacat:  vortaz_tune SECONDS [LOUDNESS] | pacat --raw ...

#include "test_tune.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: vortaz_tune SECONDS [LOUDNESS]\n");
        return 2;
    }
    const std::vector<std::int16_t> pcm = make_tune(std::atof(argv[1]), argc > 2 ? std::atof(argv[2]) : 1.0);
    return std::fwrite(pcm.data(), 2, pcm.size(), stdout) == pcm.size() ? 0 : 1;
}
