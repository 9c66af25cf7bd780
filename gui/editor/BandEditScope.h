#pragma once

#include <atomic>

/** Brackets an edit that writes several bands' parameters at once: the processor's
    band-edit sequence is incremented when the scope opens (odd: an edit is running) and
    again when it ends, also when an exception leaves the edit, so the counter never
    stays odd. The audio thread holds back the values it forwards to the band processors
    while the sequence is odd or has moved since its last look, so it takes the whole
    edit in one block. Message thread.
*/
class BandEditScope
{
public:
    explicit BandEditScope (std::atomic<int>& sequenceToBump) noexcept : sequence (sequenceToBump)
    {
        sequence.fetch_add (1);
    }

    ~BandEditScope() { sequence.fetch_add (1); }

    BandEditScope (const BandEditScope&) = delete;
    BandEditScope& operator= (const BandEditScope&) = delete;

private:
    std::atomic<int>& sequence;
};
