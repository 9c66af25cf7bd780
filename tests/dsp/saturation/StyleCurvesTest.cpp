/*
 * Checks the polynomial style curves, their averaged first- and second-order forms, the input
 * history those forms share, and the small high-pass detail filter. saturationCurve is the plain
 * reference: four weights choose a member of the family, and curveCases pairs each averaged form
 * with the weights it must reproduce. Every call of a form moves its CurveHistory on by one
 * sample, so a history belongs to one form and one signal. The tests first fix the coefficients,
 * then compare settled outputs, exact means and mixed forms, and finally cover limiting, resets
 * and feeding without output.
 */
#include "dsp/saturation/StyleCurves.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();

    // Applies to the plain curve the same limit of 32 that the averaged forms apply to their
    // result, so expected values stay comparable at high levels.
    double limit32 (double y) { return std::max (-32.0, std::min (32.0, y)); }

    struct CurveCase
    {
        std::string name;
        std::function<float (CurveHistory&, float)> form;
        double e, c, d, o;   ///< the weights of the family member it must equal
    };

    // The Vintage entries use one float v both in the call and, widened to double, as the weight
    // d, so the two sides share the same rounding of 0.6. Warm is reached through the mixed forms
    // with o = 0.
    std::vector<CurveCase> curveCases()
    {
        const float v = 0.6f;
        return {
            { "classic1", [] (CurveHistory& h, float x) { return classicCurveAdaa1 (h, x); }, 1, 0, 0, 1 },
            { "classic2", [] (CurveHistory& h, float x) { return classicCurveAdaa2 (h, x); }, 1, 0, 0, 1 },
            { "punch1", [] (CurveHistory& h, float x) { return punchCurveAdaa1 (h, x); }, 1, 1, 0, 1 },
            { "punch2", [] (CurveHistory& h, float x) { return punchCurveAdaa2 (h, x); }, 1, 1, 0, 1 },
            { "vintage1", [v] (CurveHistory& h, float x) { return vintageCurveAdaa1 (h, x, v); }, 0, 0, v, 1 },
            { "vintage2", [v] (CurveHistory& h, float x) { return vintageCurveAdaa2 (h, x, v); }, 0, 0, v, 1 },
            { "warm1", [] (CurveHistory& h, float x) { return mixedCurveAdaa1 (h, x, 1, 0, 0, 0); }, 1, 0, 0, 0 },
            { "warm2", [] (CurveHistory& h, float x) { return mixedCurveAdaa2 (h, x, 1, 0, 0, 0); }, 1, 0, 0, 0 },
        };
    }

    //==============================================================================
    TEST (StyleCurves, FamilyCoefficients)
    {
        // The Classic curve in the raw input: 0.193 x + 0.725424275 x^2 + ...
        const double x = 0.37;
        // Each coefficient carries a power of the input scale: 0.193 = 0.2 * 0.965 and 0.725424275
        // = 0.779 * 0.965^2.
        const double raw = 0.193 * x + 0.725424275 * x * x + 0.6146643735 * std::pow (x, 3)
                         + 0.115334940083125 * std::pow (x, 4) + 0.09539847186875625 * std::pow (x, 5);
        EXPECT_NEAR (saturationCurve (0.965 * x, 1, 0, 0, 1), raw, 1e-14);

        // Vintage with v = 0 is the odd polynomial 0.2 u + 0.684 u^3 + 0.114 u^5.
        const double u = 1.3;
        EXPECT_NEAR (saturationCurve (u, 0, 0, 0, 1), 0.2 * u + 0.684 * u * u * u + 0.114 * std::pow (u, 5), 1e-13);

        // Punch coefficients.
        const auto k = CurveCoefficients::fromWeights (1, 1, 0, 1);
        // Against Classic's 0.779, 0.684, 0.133 and 0.114, the weight c = 1 scales the terms by
        // 0.8, 1.1, 1.5 and 2.
        EXPECT_NEAR (k.a2, 0.6232, 1e-15);
        EXPECT_NEAR (k.a3, 0.7524, 1e-15);
        EXPECT_NEAR (k.a4, 0.1995, 1e-15);
        EXPECT_NEAR (k.a5, 0.228, 1e-15);

        // Warm is asymmetric: f(u) + f(-u) = 2 (0.779 u^2 + 0.133 u^4).
        EXPECT_NEAR (saturationCurve (u, 1, 0, 0, 0) + saturationCurve (-u, 1, 0, 0, 0),
                     2.0 * (0.779 * u * u + 0.133 * u * u * u * u), 1e-13);
    }

    TEST (StyleCurves, ConstantInputGivesTheCurveValueInBothForms)
    {
        for (const auto& curve : curveCases())
        {
            // The upper levels run into the limit: 7.5 scales to 7.2375, where the cubic term of
            // Classic alone is about 259.
            for (const float x : { 0.0f, 0.05f, -0.4f, 0.8f, 1.7f, -3.0f, 7.5f, 9.3f, -12.0f })
            {
                CurveHistory h;
                float y = 0.0f;
                // Three equal inputs replace both remembered samples, so the mean collapses to the
                // curve value.
                for (int i = 0; i < 3; ++i)
                    y = curve.form (h, x);

                const double expected = limit32 (saturationCurve (0.965 * x, curve.e, curve.c, curve.d, curve.o));
                // The tolerance is relative above 1, because float spacing grows with the output;
                // at 32 it is 6.4e-5.
                EXPECT_NEAR (y, expected, 2e-6 * std::max (1.0, std::abs (expected))) << curve.name << " at " << x;
            }
        }
    }

    TEST (StyleCurves, ClassicAtTenIsLimitedToExactly32)
    {
        for (const auto& form : { classicCurveAdaa1, classicCurveAdaa2 })
        {
            CurveHistory h;
            float up = 0.0f;
            for (int i = 0; i < 3; ++i)
                up = form (h, 10.0f);

            // A second history, so that the negative run starts from silence and not from the
            // positive level.
            CurveHistory g;
            float down = 0.0f;
            for (int i = 0; i < 3; ++i)
                down = form (g, -10.0f);

            // Exact equality is possible because the limit returns its bound itself, with no
            // arithmetic after it that could round.
            EXPECT_EQ (up, 32.0f);
            EXPECT_EQ (down, -32.0f);
        }

        // The closed form behind it: the Classic polynomial at u = 9.65 far exceeds 32, and at
        // u = -9.65 it is below -32.
        EXPECT_GT (saturationCurve (9.65, 1, 0, 0, 1), 32.0);
        EXPECT_LT (saturationCurve (-9.65, 1, 0, 0, 1), -32.0);
    }

    TEST (StyleCurves, FormsAreTheExactMeansOfThePolynomial)
    {
        // Compare against the antiderivative definitions, evaluated in long double.
        std::mt19937 random (11);
        // Keeps the limiter out of play. The largest scaled input is 2.4125, where Classic reaches
        // about 28.4, so the outputs are pure means of the polynomial.
        std::uniform_real_distribution<float> sample (-2.5f, 2.5f);
        const auto k = CurveCoefficients::fromWeights (1, 0, 0, 1);
        // Term by term integral of 0.2 u + a2 u^2 + ... from 0, in Horner form; 0.2 / 2 gives the
        // leading 0.1.
        const auto F1 = [&] (long double u)
        { return u * u * (0.1L + u * (k.a2 / 3.0L + u * (k.a3 / 4.0L + u * (k.a4 / 5.0L + u * k.a5 / 6.0L)))); };
        // Integrated once more, so the divisors are products of neighbouring integers: 0.2 / (2 *
        // 3), a2 / (3 * 4), a3 / (4 * 5).
        const auto F2 = [&] (long double u)
        { return u * u * u * (0.2L / 6.0L + u * (k.a2 / 12.0L + u * (k.a3 / 20.0L + u * (k.a4 / 30.0L + u * k.a5 / 42.0L)))); };

        CurveHistory h1, h2;
        long double p1 = 0, p2 = 0;

        for (int i = 0; i < 400; ++i)
        {
            const float x = sample (random);
            const long double u = 0.965L * (long double) x;
            const auto y1 = classicCurveAdaa1 (h1, x);
            const auto y2 = classicCurveAdaa2 (h2, x);

            // The quotient loses digits when the step is small, so close inputs are left out of
            // the comparison. Both forms have already been called by then, which keeps their
            // histories in step with p1 and p2.
            if (std::abs ((double) (u - p1)) > 0.05)
            {
                EXPECT_NEAR (y1, (double) ((F1 (u) - F1 (p1)) / (u - p1)), 2e-5 * std::max (1.0, std::abs ((double) y1))) << i;
            }

            if (std::abs ((double) (u - p1)) > 0.05 && std::abs ((double) (p1 - p2)) > 0.05 && std::abs ((double) (u - p2)) > 0.05)
            {
                // Second divided difference, scaled so that a constant curve of 1 gives 1: with F2
                // = u^2 / 2 the bracket is (u - p2) / 2.
                const auto dd = 2.0L / (u - p2) * ((F2 (u) - F2 (p1)) / (u - p1) - (F2 (p1) - F2 (p2)) / (p1 - p2));
                EXPECT_NEAR (y2, (double) dd, 1e-6 * std::max (1.0, std::abs ((double) dd))) << i;
            }

            // The older value has to be taken before p1 is overwritten.
            p2 = p1;
            p1 = u;
        }
    }

    TEST (StyleCurves, MixedFormsReproduceTheFixedStyles)
    {
        std::mt19937 random (5);
        std::uniform_real_distribution<float> sample (-4.0f, 4.0f);
        const float v = 0.35f;
        // One history per comparison on each side, since sharing one would advance it several
        // times per sample.
        CurveHistory a[6], b[6];

        for (int i = 0; i < 300; ++i)
        {
            const float x = sample (random);
            EXPECT_NEAR (mixedCurveAdaa2 (a[0], x, 1, 0, 0, 1), classicCurveAdaa2 (b[0], x), 1e-5);
            EXPECT_NEAR (mixedCurveAdaa2 (a[1], x, 0, 0, v, 1), vintageCurveAdaa2 (b[1], x, v), 1e-5);
            EXPECT_NEAR (mixedCurveAdaa2 (a[2], x, 1, 1, 0, 1), punchCurveAdaa2 (b[2], x), 1e-5);
            EXPECT_NEAR (mixedCurveAdaa1 (a[3], x, 1, 0, 0, 1), classicCurveAdaa1 (b[3], x), 1e-5);
            EXPECT_NEAR (mixedCurveAdaa1 (a[4], x, 0, 0, v, 1), vintageCurveAdaa1 (b[4], x, v), 1e-5);
            EXPECT_NEAR (mixedCurveAdaa1 (a[5], x, 1, 1, 0, 1), punchCurveAdaa1 (b[5], x), 1e-5);
        }
    }

    TEST (StyleCurves, NonFiniteInputClearsTheHistory)
    {
        for (const auto& curve : curveCases())
        {
            CurveHistory h, fresh;
            for (const float x : { 0.7f, -1.1f, 2.0f })
                curve.form (h, x);

            EXPECT_EQ (curve.form (h, nan), 0.0f) << curve.name;
            EXPECT_EQ (h.u1, 0.0);
            EXPECT_EQ (h.u2, 0.0);

            // Exact equality with a history that never saw the earlier samples shows that the
            // reset is complete.
            for (const float x : { 0.3f, 0.9f, -0.2f })
                EXPECT_EQ (curve.form (h, x), curve.form (fresh, x)) << curve.name;
        }

        CurveHistory h;
        EXPECT_EQ (classicCurveAdaa2 (h, 0.0f), 0.0f);
    }

    TEST (StyleCurves, FeedAdvancesWithoutEvaluating)
    {
        CurveHistory h;
        h.feed (1.0f);
        h.feed (2.0f);
        // u1 is the newest input and u2 the one before, both stored already scaled: 1.93 and
        // 0.965.
        EXPECT_DOUBLE_EQ (h.u1, 0.965 * 2.0);
        EXPECT_DOUBLE_EQ (h.u2, 0.965 * 1.0);
        // Bad input clears both entries; it is not shifted in, so the older sample does not
        // survive either.
        h.feed (nan);
        EXPECT_EQ (h.u1, 0.0);
        EXPECT_EQ (h.u2, 0.0);
    }

    TEST (HighFrequencyDetail, HighPassAndScale)
    {
        const float constant[5] = { 0.7f, 0.7f, 0.7f, 0.7f, 0.7f };
        EXPECT_NEAR (highFrequencyDetail (constant, 0.0f), 0.0f, 1e-7f);
        EXPECT_NEAR (highFrequencyDetail3 (constant, 1.0f), 0.0f, 1e-7f);

        const float impulse[5] = { 0.0f, 0.0f, 1.0f, 0.0f, 0.0f };
        // The centre tap is 2/3, and the second argument a scales the result by 0.2 + 0.8 a: 0.2
        // at 0, 0.6 at 0.5 and 1 at 1. NaN gives the same result as 0.
        EXPECT_NEAR (highFrequencyDetail (impulse, 1.0f), 2.0f / 3.0f, 1e-6f);
        EXPECT_NEAR (highFrequencyDetail (impulse, 0.0f), 0.2f * 2.0f / 3.0f, 1e-6f);
        EXPECT_NEAR (highFrequencyDetail (impulse, 0.5f), 0.6f * 2.0f / 3.0f, 1e-6f);
        EXPECT_NEAR (highFrequencyDetail (impulse, nan), 0.2f * 2.0f / 3.0f, 1e-6f);

        const float alternating[5] = { 1.0f, -1.0f, 1.0f, -1.0f, 1.0f };   // Nyquist
        // The centre gives 2/3, the two neighbours with opposite sign add 4/9 and the outer pair
        // takes away 2/9, in total 8/9. On a constant the same taps cancel, as 2/3 - 4/9 - 2/9 =
        // 0.
        EXPECT_NEAR (highFrequencyDetail (alternating, 1.0f), 2.0f / 3.0f + 4.0f / 9.0f - 2.0f / 9.0f, 1e-6f);
        const float three[3] = { -1.0f, 1.0f, -1.0f };
        EXPECT_NEAR (highFrequencyDetail3 (three, 1.0f), 1.0f, 1e-6f);
    }
}
