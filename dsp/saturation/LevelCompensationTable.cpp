/*
 * Estimates how much a saturation chain changes the power of a sine and turns that into a make-up
 * gain, which it tabulates over drive, level and style. computeEntry derives the chain's gains
 * from knob and level and calls estimateLevelCompensation, which fills a SineChain and measures it
 * at up to four amplitudes. buildTable and compute both go through computeEntry, so table entries
 * and direct results follow the same formula. The table lives in static storage and has to be
 * reached through get, which fills it first.
 */
#include "LevelCompensationTable.h"

#include "DriveCurves.h"
#include "SaturatorNumerics.h"
#include "StyleCurves.h"

#include <algorithm>
#include <cmath>

using saturator::isFinite;
using saturator::limit;

namespace
{
    constexpr double pi = 3.14159265358979323846;

    /** sin (k pi / 16) for k = 0..8: the first quarter of a 32-point sine period. */
    struct QuarterSine
    {
        double values[9];

        QuarterSine() noexcept
        {
            for (int k = 0; k <= 8; ++k)
                values[k] = std::sin ((double) k * pi / 16.0);
        }
    };

    /** The chain that estimateSinePowerGain measures. */
    struct SineChain
    {
        double pre, shapeGain, wet, fatNorm;
        bool fat, vintage, punch, warm;

        double shaped (double s) const noexcept
        {
            // Dividing by fatNorm inside and multiplying outside keeps the slope at zero equal to
            // shapeGain while fatNorm bounds the output.
            if (fat)
                return fatNorm * std::tanh (shapeGain * s / fatNorm);

            const auto curve = saturationCurve (s, vintage ? 0.0 : 1.0, punch ? 1.0 : 0.0, 0.0, warm ? 0.0 : 1.0);
            return std::tanh (shapeGain * limit (curve, -32.0, 32.0));
        }

        /** Output variance over input power for a sine of amplitude a. */
        double estimateSinePowerGain (double a) const noexcept
        {
            static const QuarterSine quarterSine;
            double P = 0.0, M = 0.0;
            // An odd curve mirrors its negative half, so one evaluation per point is enough and
            // the mean M stays 0.
            const bool oddCurve = fat || vintage;

            for (int k = 1; k <= 8; ++k)
            {
                const auto x = a * quarterSine.values[k];
                const auto s = pre * x;
                const auto gp = shaped (s);
                const auto yp = (1.0 - wet) * x + wet * gp;

                if (oddCurve)
                {
                    // Points 1 to 7 occur four times in a 32-point period and the peak twice; the
                    // two zero crossings are not summed.
                    P += (k < 8 ? 4.0 : 2.0) * yp * yp;
                }
                else
                {
                    const auto gm = shaped (-s);
                    const auto ym = -(1.0 - wet) * x + wet * gm;
                    const auto e = k < 8 ? 2.0 : 1.0;
                    P += e * (yp * yp + ym * ym);
                    // The dry parts of yp and ym cancel, which leaves only the wet terms in the
                    // mean.
                    M += e * wet * (gp + gm);
                }
            }

            // Subtracting the squared mean keeps a DC offset from counting as level. A sine's
            // power is a^2 / 2, hence the factor of about 2 over a^2. The floor keeps the result
            // positive for the square root and division in estimateLevelCompensation.
            return std::max (P / 32.0 - (M / 32.0) * (M / 32.0), 1e-10) * 1.9999999999999996 / (a * a);
        }
    };

    // Holds 257 * 121 * 5 = 155485 floats, all zero until get has run buildTable.
    LevelCompensationTable tableStorage;

    // For knob 0 and L = 1.12, D is 0 and S is 2 / 2.12, so the entry is 1 / S = 1.06 and entry
    // times S is unity.
    float computeEntry (double knob, float L, int style) noexcept
    {
        const auto D = (float) driveCurve (knob);
        const auto S = (float) (2.0 / (0.5 * (double) D + 1.0 + (double) L));
        return (float) estimateLevelCompensation (knob, D, 1.0 + 2.0125 * (double) D, 1.0 + 0.6 * (double) D, L, S,
                                                  style == 1, style == 2 ? 1.0 : 0.0, style == 3, style == 4);
    }

    void buildTable (LevelCompensationTable& t) noexcept
    {
        for (int d = 0; d < LevelCompensationTable::driveSteps; ++d)
        {
            const auto knob = (double) d / 256.0;

            for (int i = 0; i < LevelCompensationTable::levelSteps; ++i)
            {
                // i / 2 is the level in dB, so this matches compute at the table's knots; L runs
                // from 1.12 to about 3.157 at 60 dB.
                const auto L = (float) (1.12 * std::pow (10.0, 0.0075 * (double) i / 2.0));

                for (int s = 0; s < LevelCompensationTable::styles; ++s)
                    t.values[(d * LevelCompensationTable::levelSteps + i) * LevelCompensationTable::styles + s] = computeEntry (knob, L, s);
            }
        }
    }
}

double estimateLevelCompensation (double knob, double drive, double driveGainFactor, double curveGain,
                                  double levelGain, double S, bool vintage, double punch, bool fat, bool warm) noexcept
{
    if (! isFinite (knob) || ! isFinite (drive) || ! isFinite (driveGainFactor) || ! isFinite (curveGain)
        || ! isFinite (levelGain) || ! isFinite (S))
        return 1.0;

    const auto B = limit (knob, 0.0, 1.0);
    const auto D = limit (drive, 0.0, 1.0);

    // Without drive the gain only undoes S; this return skips the trims and the final limit.
    if (D <= 0.0)
        return 1.0 / std::max (S, 1e-8);

    const auto D085 = std::pow (D, 0.85);
    const auto w = fat ? 0.965 + 2.316 * D085 : (vintage ? 0.965 + 0.33775 * D : 0.965);

    SineChain chain;
    chain.pre = driveGainFactor * levelGain * w;
    chain.shapeGain = curveGain * 0.965 * (fat ? 1.0 + 0.75 * D085 : 1.0);
    // The Fat share reaches its cap of 0.995 at a D of about 0.622.
    chain.wet = fat ? limit (1.104 * limit (1.45 * D, 0.0, 1.0), 0.0, 0.995) : driveCompensationCurve (D);
    // Reads shapeGain, so it has to come after that assignment.
    chain.fatNorm = std::tanh (chain.shapeGain);
    chain.fat = fat;
    chain.vintage = vintage;
    chain.punch = punch != 0.0;
    chain.warm = warm;

    double t;

    if (fat)
    {
        t = 0.4 * chain.estimateSinePowerGain (0.06) + 0.3 * chain.estimateSinePowerGain (0.12)
          + 0.2 * chain.estimateSinePowerGain (0.3) + 0.1 * chain.estimateSinePowerGain (0.6);
    }
    else
    {
        // Up to half knob the gain at amplitude 0.3 alone decides; above it the four-amplitude
        // mean O is blended in.
        const auto N = chain.estimateSinePowerGain (0.3);
        t = N;

        if (B > 0.5)
        {
            const auto G = limit (2.0 * (B - 0.5), 0.0, 1.0);
            const auto O = 0.4 * chain.estimateSinePowerGain (0.06) + 0.3 * chain.estimateSinePowerGain (0.12)
                         + 0.2 * N + 0.1 * chain.estimateSinePowerGain (0.6);
            // The blend can only lower t, and so raise the make-up gain, with the drop bounded at
            // 0.4467 N. For N = 1, O = 0.3 and B = 0.75 the target is 0.4467, the smooth weight is
            // 0.5 and t becomes about 0.723.
            const auto target = N >= O ? std::max (O, 0.44668359215096315 * N) : N;
            t = N + (target - N) * G * G * (3.0 - 2.0 * G);
        }
    }

    const auto F = limit (2.0 * (B - 0.5), 0.0, 1.0);
    double styleTrim;

    if (fat)
    {
        styleTrim = 1.0 - 0.055 * B * B;
    }
    else if (vintage)
    {
        const auto H = limit (2.0 * B - 1.0, 0.0, 1.0);
        styleTrim = (1.0 - 0.025 * B * B) * (1.0 + 0.19 * H * H * (3.0 - 2.0 * H));
    }
    else
    {
        styleTrim = 1.0 - 0.075 * B * B;
    }

    const auto trim = (1.0 - 0.04500741397856405 * F * F * (3.0 - 2.0 * F)) * (1.0 - 0.025 * B * B) * styleTrim;
    // t is a power gain, so its root is the amplitude gain to undo.
    return limit (trim / (std::max (S, 1e-8) * std::sqrt (t)), 0.12, 4.0);
}

const LevelCompensationTable& LevelCompensationTable::get() noexcept
{
    // The comma expression puts the build inside a local static's initialiser, which C++ runs once
    // while concurrent first callers wait.
    static const bool built = (buildTable (tableStorage), true);
    (void) built;
    return tableStorage;
}

float LevelCompensationTable::compute (float knob, float dB, int style) noexcept
{
    const auto L = (float) (1.12 * std::pow (10.0, 0.0075 * (double) dB));
    return computeEntry ((double) knob, L, style);
}

float LevelCompensationTable::lookup (float knob, float dB, int style) const noexcept
{
    // The negated test also catches NaN, for which each comparison is false, before any cast to
    // int.
    if (! (knob >= 0.0f && knob <= 1.0f && dB >= 0.0f && dB <= 60.0f))
        return compute (knob, dB, style);

    style = limit (style, 0, styles - 1);
    // Capping at 255 and 119 keeps d + 1 and m + 1 inside the table. Knob 1 gives d = 255 with fd
    // = 1, which lands on the last row.
    const int d = std::min ((int) (256.0f * knob), 255);
    const int m = std::min ((int) (2.0f * dB), 119);
    const float fd = 256.0f * knob - (float) d;
    const float fm = 2.0f * dB - (float) m;

    const float t00 = entry (d, m, style), t01 = entry (d, m + 1, style);
    const float t10 = entry (d + 1, m, style), t11 = entry (d + 1, m + 1, style);
    const float lo = t00 + (t01 - t00) * fm;
    const float hi = t10 + (t11 - t10) * fm;
    return lo + (hi - lo) * fd;
}
