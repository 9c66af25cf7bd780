#include "EditorFixture.h"

#include "presets/ParameterIds.h"

#include <atomic>
#include <thread>

namespace
{
    using EditorControlSync = EditorFixture;

    constexpr double frame = 1.0 / 60.0;

    // The meter follows the processor's read-outs through 60 ms ramps, with power off it
    // drops to 0 at once and is then left alone.
    TEST_F (EditorControlSync, TheMeterFollowsTheReadOuts)
    {
        open();
        auto& meter = Access::meter (*editor);
        processor.meterGainReduction[0].store (-8.0f);
        processor.meterGainReduction[1].store (4.0f);

        double t = 1.0;
        for (int i = 0; i < 4; ++i)
            Bind::sync (*editor, 16, t += frame);

        EXPECT_NEAR (meter.leftReductionDb, 8.0f, 1e-3f);
        EXPECT_NEAR (meter.rightReductionDb, 4.0f, 1e-3f);

        setPlainValue (processor, "power", 0.0f);
        Bind::sync (*editor, 16, t += frame);
        EXPECT_EQ (meter.leftReductionDb, 0.0f);
        EXPECT_EQ (meter.rightReductionDb, 0.0f);

        setPlainValue (processor, "msMode", 1.0f);
        Bind::sync (*editor, 16, t += frame);
        EXPECT_TRUE (meter.midSide) << "the channel mode still reaches the meter";
    }

    // The limit light shows only with a limit set, and stays 120 ms after the last report.
    TEST_F (EditorControlSync, TheLimitLightHoldsAfterTheLastReport)
    {
        open();
        auto& look = Access::look (*editor);
        processor.meterLimitActive.store (true);
        Bind::sync (*editor, 16, 1.0);
        EXPECT_FALSE (look.grLimitEngaged) << "unlimited";

        setPlainValue (processor, "grLimit", 36.1f);   // a 12 dB limit
        Bind::sync (*editor, 16, 1.02);
        EXPECT_TRUE (look.grLimitEngaged);

        processor.meterLimitActive.store (false);
        Bind::sync (*editor, 100, 1.12);
        EXPECT_TRUE (look.grLimitEngaged);
        Bind::sync (*editor, 30, 1.15);
        EXPECT_FALSE (look.grLimitEngaged);
    }

    // The throttled pass shows the selected band's style and channel mode when the host
    // changes them, at most once per 16.17 ms of frame time.
    TEST_F (EditorControlSync, StyleAndChannelModeFollowTheHostAtMostSixtyTimesASecond)
    {
        open();
        editor->bindBandControls (1, 0);
        auto& style = dynamic_cast<juce::Button&> (child ("styleButton"));
        auto& midSide = dynamic_cast<ChannelModeSwitch&> (child ("midSideSwitch"));
        Bind::sync (*editor, 16, 2.0);

        setPlainValue (processor, "mb2_compressorHarmonics", 4.0f);
        setPlainValue (processor, "mb2_msMode", 1.0f);
        Bind::sync (*editor, 8, 2.008);
        EXPECT_EQ (style.getButtonText(), "Clean") << "within the throttle";

        Bind::sync (*editor, 9, 2.0162);
        EXPECT_EQ (style.getButtonText(), "Fat");
        EXPECT_TRUE (midSide.isSelected());
        EXPECT_FALSE (dynamic_cast<ChannelModeSwitch&> (child ("stereoSwitch")).isSelected());
        EXPECT_EQ (dynamic_cast<VelmorKnobValuesPopup&> (child ("stylePopup")).getSelectedIndex(), 4);

        setPlainValue (processor, "compressorHarmonics", 3.0f);
        Bind::sync (*editor, 16, 2.04);
        EXPECT_EQ (style.getButtonText(), "Fat") << "band 1 is not shown";
    }

    // Bands removed under the selection (a preset load, the host): the next throttled pass
    // moves the selection to the last remaining band and drops the removed bands.
    TEST_F (EditorControlSync, RemovedBandsLeaveTheSelection)
    {
        open();
        editor->bindBandControls (4, 0b11010);
        ASSERT_EQ (Bind::selectedBand (*editor), 4);

        setPlainValue (processor, "mbCount", 3.0f);
        Bind::sync (*editor, 16, 3.0);
        GuiTest::pumpMessages();
        EXPECT_EQ (Bind::selectedBand (*editor), 1);
        EXPECT_EQ (Bind::selectedBandMask (*editor), 0b00010u);
        EXPECT_EQ (processor.displayedBand.load(), 1);
        EXPECT_EQ (Bind::binding (*editor, 0).getShownBand(), 1);
    }

    // While an overlay panel covers the editor the meter and the light stay as they are,
    // but the throttled pass goes on.
    TEST_F (EditorControlSync, AnOverlayFreezesTheMeter)
    {
        juce::Component options, about;
        open();
        Bind::setOverlayPanels (*editor, options, about);
        processor.meterGainReduction[0].store (6.0f);
        Bind::sync (*editor, 100, 1.0);
        auto& meter = Access::meter (*editor);
        ASSERT_NEAR (meter.leftReductionDb, 6.0f, 1e-3f);

        editor->showOverlayPanel (1);
        settle();
        ASSERT_EQ (options.getAlpha(), 1.0f);

        processor.meterGainReduction[0].store (1.0f);
        setPlainValue (processor, "compressorHarmonics", 2.0f);
        Bind::sync (*editor, 100, 20.0);
        EXPECT_NEAR (meter.leftReductionDb, 6.0f, 1e-3f);
        EXPECT_EQ (dynamic_cast<juce::Button&> (child ("styleButton")).getButtonText(), "Punch");
        Bind::clearOverlayPanels (*editor);
    }

    // The audio thread keeps writing the read-outs while the editor reads them every frame
    // (a data race here shows under ThreadSanitizer); the meter only ever shows finite
    // values within what was written.
    TEST_F (EditorControlSync, ReadsTheReadOutsWhileTheAudioThreadWritesThem)
    {
        open();
        std::atomic<bool> running { true };

        std::thread audio ([this, &running]
        {
            for (int i = 0; running.load(); ++i)
            {
                const auto v = (float) (i % 48);
                processor.meterGainReduction[0].store (v, std::memory_order_relaxed);
                processor.meterGainReduction[1].store (-v, std::memory_order_relaxed);
                processor.meterLimitActive.store ((i & 1) != 0, std::memory_order_relaxed);
                processor.bandAutoGainAppliedDb[0].store (v * 0.1f, std::memory_order_relaxed);
                processor.autoGainActivity.store (0.5f, std::memory_order_relaxed);
            }
        });

        auto& meter = Access::meter (*editor);
        double t = 5.0;

        for (int i = 0; i < 300; ++i)
        {
            Access::runFrame (*editor, t, t);
            Bind::sync (*editor, 16, t);
            t += frame;
            ASSERT_TRUE (meter.leftReductionDb >= 0.0f && meter.leftReductionDb <= 47.0f) << meter.leftReductionDb;
            ASSERT_TRUE (meter.rightReductionDb >= 0.0f && meter.rightReductionDb <= 47.0f) << meter.rightReductionDb;
        }

        running.store (false);
        audio.join();
    }
}
