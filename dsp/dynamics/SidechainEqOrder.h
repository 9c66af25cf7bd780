#pragma once

/** Codes of the sidechain-EQ parameters (their choice indices). */
enum SidechainEqState : int
{
    sidechainEqOn = 0,
    sidechainEqMuted = 1,
    sidechainEqOff = 2
};

enum SidechainEqType : int
{
    sidechainEqHighPass = 0,
    sidechainEqLowShelf = 1,
    sidechainEqPeak = 2,
    sidechainEqHighShelf = 3,
    sidechainEqLowPass = 4,
    sidechainEqHarmonicPeak = 5
};

enum SidechainEqParity : int
{
    sidechainEqParityBoth = 0,
    sidechainEqParityOdd = 1,
    sidechainEqParityEven = 2
};

/** A slope order in units of 6 dB per octave, limited to 1/6 .. 16 and rounded to a
    multiple of 1/60 (halves away from zero); 2 for a value that is not finite. */
double quantizeEqOrder (double order);

/** The "_order" value that a band of type eqType can use: a whole number of peaks 1..64
    for a Harmonic Peak (non-finite counts as 2), at least 1/6 for the high and low pass,
    at least 1 for the other types. */
double sanitizeEqOrder (double order, int eqType);
