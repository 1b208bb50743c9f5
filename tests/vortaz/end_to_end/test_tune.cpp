/*
 * Synthesizes the tune into one zeroed buffer; the lead-in, gaps and tail are samples left
 * unwritten.
 */
#include "test_tune.h"

#include <algorithm>
#include <cmath>

std::vector<std::int16_t> make_tune(double seconds, double loudness)
{
    const int rate = 44100;
    std::vector<std::int16_t> pcm(std::size_t(seconds * rate), 0);
    const double pitches[] = {220, 330, 440, 587, 660, 880, 1175, 1320};
    const int note = rate / 5, gap = rate / 50;
    // Only whole notes are written, so up to 0.45 s gives pure silence.
    for (std::size_t start = rate / 4, k = 0; start + note < pcm.size(); start += note + gap, ++k) {
        // Three notes each at 0.35, 0.60, 0.85; `loudness` must stay below about 1.17 to fit 16
        // bits.
        const double f = pitches[k % 8], loud = loudness * (0.35 + 0.25 * double((k / 3) % 3));
        for (int n = 0; n < note; ++n) {
            // 4.5 ms fades: no clicks, and onsets stay sharp.
            const double fade = std::min(1.0, std::min(n, note - n) / 200.0);
            pcm[start + n] = std::int16_t(32767 * loud * fade * std::sin(2 * 3.14159265358979 * f * n / rate));
        }
    }
    return pcm;
}
