#include "dsp/saturation/ChannelSaturator.h"
#include "dsp/saturation/SaturatorEngineCodes.h"

#include <gtest/gtest.h>

namespace
{
    SaturatorTuning sampleTuning()
    {
        SaturatorTuning t;
        t.iLaneWords[0] = 0x15;
        t.iLaneWords[2] = 0x2a;
        t.engineWords[2] = 0x9e06;          // lanes 0x06, J variants 0x9e
        t.quickEngineWord = 0x0b01;         // lanes 0x01, block mask 0x0b
        t.tablePathValid[3] = true;
        return t;
    }

    TEST (SaturatorEngineCodes, AutomaticModeReadsTheTuningWords)
    {
        const auto t = sampleTuning();
        const SaturatorEngineSettings polynomial { 0, true }, tanhShaper { 0, false };

        const auto over = SaturatorEngineCodes::from (polynomial, t, 2);
        EXPECT_EQ (over.iLaneCode, 0x06u);
        EXPECT_EQ (over.jVariantCode, 0x9eu);
        EXPECT_EQ (over.oneXBlockMask, 15u);

        const auto host = SaturatorEngineCodes::from (polynomial, t, 0);
        EXPECT_EQ (host.iLaneCode, 0x01u);
        EXPECT_EQ (host.jVariantCode, 0u);
        EXPECT_EQ (host.oneXBlockMask, 0x0bu);

        const auto lanes = SaturatorEngineCodes::from (tanhShaper, t, 2);
        EXPECT_EQ (lanes.iLaneCode, 0x2au);
        EXPECT_EQ (lanes.jVariantCode, 0u);
        EXPECT_EQ (lanes.oneXBlockMask, 15u);

        // Zero tuning: the scalar paths everywhere (host rate: no block kernel bit).
        const SaturatorTuning zero;
        for (int q = 0; q < 4; ++q)
        {
            const auto c = SaturatorEngineCodes::from (polynomial, zero, q);
            EXPECT_EQ (c.iLaneCode, 0u);
            EXPECT_EQ (c.jVariantCode, 0u);
            EXPECT_EQ (c.oneXBlockMask, q == 0 ? 0u : 15u);

            ChannelSaturator s;
            configureSaturatorEngine (s, polynomial, zero, q);
            c.applyTo (s);
            s.prepare (44100.0f * (float) (1 << q));
            s.setParameters (0.8f, 10.0f, -1.0f, -1.0f);
            EXPECT_EQ (s.getPathId (1024), q == 0 ? SaturatorPath::scalarHostRate : SaturatorPath::scalarOversampled);
        }
    }

    TEST (SaturatorEngineCodes, ForcedModes)
    {
        const SaturatorTuning t;
        const uint32_t lanes[] = { 0, 21, 42 }, variants[] = { 0x55, 0xaa, 0xff };

        for (int mode = 1; mode <= 3; ++mode)
        {
            const auto over = SaturatorEngineCodes::from ({ mode, true }, t, 3);
            EXPECT_EQ (over.iLaneCode, lanes[mode - 1]);
            EXPECT_EQ (over.jVariantCode, variants[mode - 1]);
            EXPECT_EQ (over.oneXBlockMask, 15u);

            EXPECT_EQ (SaturatorEngineCodes::from ({ mode, true }, t, 0).jVariantCode, 0u);
            EXPECT_EQ (SaturatorEngineCodes::from ({ mode, false }, t, 2).jVariantCode, 0u);
        }
    }

    // Whatever the tuning says, the forced modes put every kernel style on no lanes with J1,
    // four lanes with J4 or eight lanes with J4b where those exist: the J kernels oversampled
    // with the polynomial shaper, the I kernels (Fat: the host-rate block kernel) otherwise;
    // mode 1 also keeps the host-rate block kernel off. Eight lanes and J4b are named even
    // without AVX2: their kernels then run their four-lane and SSE2 forms.
    TEST (SaturatorEngineCodes, ForcedModesRouteEveryKernelStyle)
    {
        struct Row { int mode; bool polynomial; int q; int paths[4]; };   // Classic, Vintage, Punch, Fat
        const Row rows[] {
            { 1, true, 2, { 9, 9, 9, 9 } },
            { 2, true, 1, { 10, 10, 10, 10 } },
            { 3, true, 3, { 11, 11, 11, 11 } },
            { 1, true, 0, { 0, 0, 0, 0 } },
            { 2, true, 0, { 3, 3, 3, 8 } },
            { 3, true, 0, { 4, 4, 4, 8 } },
            { 1, false, 2, { 1, 1, 1, 1 } },
            { 2, false, 2, { 3, 3, 3, 1 } },
            { 3, false, 1, { 4, 4, 4, 1 } },
        };
        const int styles[] { SaturatorStyle::clean, SaturatorStyle::vintage, SaturatorStyle::punch, SaturatorStyle::fat };

        auto tuning = sampleTuning();
        tuning.quickEngineWord = 0x0f00;   // the block kernel everywhere in automatic mode

        for (const auto& row : rows)
        {
            for (int k = 0; k < 4; ++k)
            {
                ChannelSaturator s;
                const SaturatorEngineSettings settings { row.mode, row.polynomial };
                configureSaturatorEngine (s, settings, tuning, row.q);
                s.setStyle (styles[k]);
                s.prepare (48000.0f * (float) (1 << row.q));
                SaturatorEngineCodes::from (settings, tuning, row.q).applyTo (s);
                s.setParameters (0.8f, 10.0f, -1.0f, -1.0f);
                EXPECT_EQ (s.getPathId (64), row.paths[k]) << "mode " << row.mode << (row.polynomial ? " polynomial" : " tanh")
                                                           << ", quality " << row.q << ", kernel style " << k;
            }
        }
    }

    TEST (SaturatorEngineCodes, ConfigureSetsTheEngineFields)
    {
        const auto t = sampleTuning();
        ChannelSaturator s;

        configureSaturatorEngine (s, { 0, true }, t, 0);
        EXPECT_TRUE (s.oneXPath);
        EXPECT_TRUE (s.tablePathOneX);
        EXPECT_TRUE (s.polynomialShaper);
        EXPECT_TRUE (s.oneXBlockAllowed);
        EXPECT_FALSE (s.tablePath);

        configureSaturatorEngine (s, { 0, false }, t, 3);
        EXPECT_FALSE (s.oneXPath);
        EXPECT_TRUE (s.tablePath);

        configureSaturatorEngine (s, { 1, false }, t, 3);
        EXPECT_FALSE (s.tablePath);
        EXPECT_FALSE (s.oneXBlockAllowed);

        configureSaturatorEngine (s, { 0, false }, t, 7);   // clamped to 3
        EXPECT_TRUE (s.tablePath);
    }
}
