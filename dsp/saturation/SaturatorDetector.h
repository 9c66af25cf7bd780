#pragma once

/** The program-dependent detector of the saturator's Vintage character.

    At a control rate near 48 kHz (the saturator's rate divided by a whole decimation) it
    follows the clamped input with five one-pole envelopes: a 1.5 ms low-pass of the mean
    input, a 0.9 ms smoothing of its soft-limited value, the 28 ms energy and fluctuation
    of that value, and a 110 ms / 320 ms attack/release follower of the mean square. It
    returns an amount in [0, 1] (rising with low-frequency energy and fluctuation; the
    Vintage curve's shape) and a drive boost in [1, 1.07] (rising with level). Between
    control updates both outputs move on linear ramps that reach each new target one
    control period later.

    Plain value, no heap; one channel, one thread. */
class SaturatorDetector
{
public:
    /** One sample's outputs. */
    struct Output
    {
        double amount;   ///< 0..1
        double boost;    ///< 1..1.07
    };

    /** Sets the decimation and coefficients for the saturator's rate fs (Hz) and clears
        the signal state. */
    void configure (float fs) noexcept;

    /** Clears the envelopes, sums and ramps; the coefficients stay. */
    void clearState() noexcept;

    /** One input sample (a non-finite one counts as 0; clamped to +-8). */
    Output process (double x) noexcept;

    /** count samples, as the Vintage kernels read them: with out = process ((double) x[i]),
        amounts[i] = (float) out.amount and scaledBoosts[i] = (float) (out.boost x
        boostScale), bit for bit, and the same state left behind; the ramps and sums stay in
        registers between the control updates. No allocation. */
    void process (const float* x, int count, double boostScale, float* amounts, float* scaledBoosts) noexcept;

    /** One control-rate update of the envelopes from the period's mean input and mean
        square. */
    void update (double meanInput, double meanSquare) noexcept;

    double controlRate = 48000.0;
    double inputCoef = 1.0;
    double softCoef = 1.0;
    double energyCoef = 1.0;
    double levelAttackCoef = 1.0;
    double levelReleaseCoef = 1.0;
    double lowpass = 0.0;
    double soft = 0.0;
    double energy = 0.0;
    double deviation = 0.0;
    double level = 0.0;
    int decimation = 1;
    int count = 0;
    double invDecimation = 1.0;
    double sumInput = 0.0, sumSquare = 0.0;
    double amount = 0.0, amountStep = 0.0;
    double boost = 0.0, boostStep = 0.0;

private:
    /** The end of a control period: the envelopes' update from the period's sums (cleared
        here) and the steps that take the ramps a and b to the new targets in one period. */
    void endPeriod (double& inputs, double& squares, double a, double b, double& aStep, double& bStep) noexcept;
};
