/*
 * Drives the multiband view with simulated mouse input and checks what reaches the processor, the
 * host and the view. A drag first stages its ranges in the processor, where layout() already sees
 * them while the parameters keep their old values; the release then writes the parameters as host
 * gestures inside one band-layout edit. That edit makes bandLayoutSequence odd while it is open
 * and even once it closes, which is how another thread can tell a whole layout from a half-written
 * one. Two tables cover the drag limits and the click actions, and the remaining tests cover
 * selection, the unlink menu, a concurrent reader and edits that collide with a drag.
 */
#include "MultibandViewFixture.h"

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
    /** The band-layout sequence counter at every gesture start the host hears. */
    struct GestureScopeWatch : juce::AudioProcessorListener
    {
        // Registers a raw pointer to itself, so the watch has to be destroyed before the
        // processor. As a local of a test it is, since the processor belongs to the fixture.
        explicit GestureScopeWatch (NewProjectAudioProcessor& p) : processor (p) { processor.addListener (this); }
        ~GestureScopeWatch() override { processor.removeListener (this); }

        // Pure virtual in JUCE's listener, so these two need a body even though the test listens
        // to gesture starts.
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override
        {
            // Sampled inside the callback, because by the time the release returns the edit is
            // closed and the counter is even again.
            sequences.push_back (processor.bandLayoutSequence.load());
        }

        NewProjectAudioProcessor& processor;
        std::vector<int> sequences;
    };

    using ViewEditing = MultibandViewFixture;

    // While the crossover is dragged the audio hears it through the staged ranges and the
    // parameters stay; the release writes each moved edge as one host gesture, all inside
    // one band-layout edit.
    TEST_F (ViewEditing, EdgeDragStagesTheRangesAndCommitsOneGesturePerEdgeInOneEdit)
    {
        GestureScopeWatch watch (processor);
        const auto grip = view->linkedGripBounds (1).getCentre();

        press (grip);
        // Edges are numbered from the bottom, two per band: 2b is the low edge of band b and 2b +
        // 1 its high edge. The crossover at 200 Hz is therefore edge 1 (high of band 0) together
        // with edge 2 (low of band 1).
        EXPECT_EQ (Access::dragEdge (*view), 1);
        EXPECT_EQ (Access::dragPartnerEdge (*view), 2);

        // Each position is measured from the original grip and not from the previous step, so the
        // last one is 60 px away, the same spot as the release below.
        for (int step = 1; step <= 6; ++step)
            dragTo (grip.translated (10.0f * (float) step, 0.0f));

        EXPECT_EQ (layout(), "20-320 320-2000 2000-20000") << "the audio follows the drag";
        EXPECT_EQ (view->getShownBandRanges()[0].high, processor.getBandRanges (3)[0].high) << "and so does the view";
        EXPECT_FLOAT_EQ (value ("compBandHigh"), 200.0f);
        EXPECT_FLOAT_EQ (value ("mbRange2Low"), 200.0f);
        EXPECT_TRUE (host.events.empty()) << "no host gesture while dragging";

        release (grip.translated (60.0f, 0.0f));

        EXPECT_EQ (gestures(), "begin compBandHigh, end compBandHigh, begin mbRange2Low, end mbRange2Low");
        // Fatal on a mismatch, because the next lines index both entries.
        ASSERT_EQ (watch.sequences.size(), 2u);
        EXPECT_EQ (watch.sequences[0] & 1, 1) << "written inside a band-layout edit";
        // Equal numbers rule out an edit that was closed and reopened between the two edges, which
        // would let a reader see one edge moved without the other.
        EXPECT_EQ (watch.sequences[0], watch.sequences[1]) << "both in the same edit";
        EXPECT_EQ (processor.bandLayoutSequence.load() & 1, 0);
        EXPECT_EQ (processor.pendingBandRanges.count.load(), 0);
        // The axis spans 20 Hz to 20 kHz, a factor of 1000, over 882 px. 60 px is thus a factor of
        // 1000^(60/882), about 1.6, and 200 Hz becomes about 319.96 Hz, which layout() shows as
        // 320.
        EXPECT_NEAR (value ("compBandHigh"), 200.0f * std::pow (1000.0f, 60.0f / 882.0f), 0.01f);
        // Compared exactly, since even a tiny difference between the two parameters would turn the
        // shared crossover into a gap or an overlap.
        EXPECT_EQ (value ("compBandHigh"), value ("mbRange2Low"));
        EXPECT_EQ (layout(), "20-320 320-2000 2000-20000");
    }

    // An audio thread that reads the layout as the multiband engine does (keeping a read
    // only when the sequence counter was even and unchanged) only ever sees whole drag
    // steps: the dragged band keeps its width and stays joined to both neighbours, while
    // it is staged, written at the release and dragged back again.
    TEST_F (ViewEditing, AudioThreadNeverSeesAHalfEditedLayout)
    {
        std::atomic<bool> running { true };
        std::atomic<int> accepted { 0 }, broken { 0 };

        // The thread captures locals by reference and must be joined before they go. Don't put a
        // fatal assertion between here and the join: it would return early and destroy a joinable
        // std::thread, which terminates the program.
        std::thread audio ([&]
        {
            while (running.load())
            {
                // The counter has to be read before the ranges and again after them. An odd first
                // value means an edit was open, and a changed second value means one began or
                // ended during the read; either way the ranges may be mixed and are thrown away.
                const auto sequence = processor.bandLayoutSequence.load();
                const auto r = processor.getBandRanges (processor.getBandCount());

                if ((sequence & 1) != 0 || processor.bandLayoutSequence.load() != sequence)
                    continue;

                ++accepted;

                // Band 1 starts as 200-2000, a ratio of 10, and a body drag scales both its edges
                // by the same factor. The ratio gets a tolerance for float rounding, while the
                // joined edges must match exactly.
                if (std::abs (r[1].high / r[1].low - 10.0f) > 0.01f || r[0].high != r[1].low || r[1].high != r[2].low)
                    ++broken;
            }
        });

        for (int round = 0; round < 6; ++round)
        {
            // Looked up again each round, because the previous drag has moved the band.
            const auto body = bandBody (1);
            dragBy (body, round % 2 == 0 ? 90.0f : -90.0f, 30);
            GuiTest::pumpMessages (2);
        }

        running = false;
        audio.join();

        // Without at least one accepted read, the zero below would prove nothing.
        EXPECT_GT (accepted.load(), 0);
        EXPECT_EQ (broken.load(), 0);
        EXPECT_EQ (layout(), "20-200 200-2000 2000-20000") << "three rounds there and back";
    }

    // One mouse drag and the layout it must leave. The expected layout lists the bands from low to
    // high in whole Hz.
    struct DragCase
    {
        const char* name;
        std::vector<BandRange> ranges;
        int grabEdge;       ///< the grip of this edge, or -1: the body of grabBand
        int grabBand;
        // Held in addition to the left button.
        juce::ModifierKeys::Flags extraModifiers;
        // Pixels, positive towards higher frequencies: 30 px multiplies a frequency by about 1.26,
        // 60 px by 1.6 and 882 px by 1000.
        float dx;
        const char* expectedLayout;
        // Zero keeps the fixture's sample rate.
        double sampleRate = 0.0;
        // A parameter to check besides the layout, for cases where the stored value differs from
        // the range in use; null skips the check.
        const char* storedId = nullptr;
        float storedValue = 0.0f;
    };

    // GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
    // the type. Failures then show the case name instead of raw bytes.
    void PrintTo (const DragCase& c, std::ostream* os) { *os << c.name; }

    class ViewDrags : public MultibandViewFixture, public ::testing::WithParamInterface<DragCase>
    {
    };

    TEST_P (ViewDrags, MoveTheEdgesWithinTheirLimits)
    {
        const auto& c = GetParam();

        if (c.sampleRate > 0.0)
            processor.setRateAndBufferSizeDetails (c.sampleRate, 512);

        setRanges (c.ranges);
        // Taken after setRanges, since the grips and bodies sit where the new ranges put them.
        const auto from = c.grabEdge >= 0 ? view->edgeGripBounds (c.grabEdge).getCentre() : bandBody (c.grabBand);
        dragBy (from, c.dx, 8, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | c.extraModifiers));

        EXPECT_EQ (layout(), c.expectedLayout);
        EXPECT_FALSE (host.isGestureOpen());
        EXPECT_EQ (processor.pendingBandRanges.count.load(), 0);

        if (c.storedId != nullptr)
        {
            EXPECT_FLOAT_EQ (value (c.storedId), c.storedValue);
        }
    }

    const std::vector<BandRange> threeBands { { 20.0f, 200.0f }, { 200.0f, 2000.0f }, { 2000.0f, 20000.0f } };
    const std::vector<BandRange> gapAt300 { { 20.0f, 200.0f }, { 300.0f, 2000.0f }, { 2000.0f, 20000.0f } };
    // 260 Hz lies about 33.5 px above 200 Hz, so a 31 px drag ends roughly 2.5 px short of it,
    // near enough to snap. In gapAt300 the neighbour is about 52 px away, out of snapping reach of
    // the 30 px drag.
    const std::vector<BandRange> gapAt260 { { 20.0f, 200.0f }, { 260.0f, 2000.0f }, { 2000.0f, 20000.0f } };
    constexpr auto alt = juce::ModifierKeys::altModifier;
    constexpr auto shift = juce::ModifierKeys::shiftModifier;
    constexpr auto none = juce::ModifierKeys::noModifiers;

    // The limits in numbers: 31 px takes 200 Hz to 255, which snaps to 260 unless Alt is held. 400
    // px would take the lowest edge from 20 Hz to about 459, but a band keeps a ratio of at least
    // 1.18, so it stops at 200 / 1.18 = 169. At 44.1 kHz the top edge stops at 0.45 times the
    // rate, 19845 Hz, while its parameter stores 20000. A 300-600 band dragged up against 2000
    // keeps its ratio of 2 and ends at 1000-2000.
    INSTANTIATE_TEST_SUITE_P (Cases, ViewDrags, ::testing::Values (
        DragCase { "LinkedCrossoverMovesBothEdges", threeBands, 1, -1, none, 60.0f, "20-320 320-2000 2000-20000" },
        DragCase { "AltSeparatesTheCrossover", threeBands, 2, -1, alt, 60.0f, "20-200 320-2000 2000-20000" },
        DragCase { "ShiftJoinsTwoSeparateEdges", gapAt300, 1, -1, shift, 30.0f, "20-253 253-2000 2000-20000" },
        DragCase { "SnapsOntoTheNeighbourEdge", gapAt260, 1, -1, none, 31.0f, "20-260 260-2000 2000-20000" },
        DragCase { "AltKeepsItFromSnapping", gapAt260, 1, -1, alt, 31.0f, "20-255 260-2000 2000-20000" },
        DragCase { "HighEdgeStopsAtTheNextBand", gapAt300, 1, -1, none, 200.0f, "20-300 300-2000 2000-20000" },
        DragCase { "LowEdgeStopsAtThePreviousBand", gapAt300, 2, -1, none, -200.0f, "20-200 200-2000 2000-20000" },
        DragCase { "LowEdgeKeepsTheBandsRatio", gapAt300, 0, -1, none, 400.0f, "169-200 300-2000 2000-20000" },
        DragCase { "LastHighEdgeAtTheTopIsStoredAs20k", { { 20.0f, 200.0f }, { 200.0f, 5000.0f } }, 3, -1, none, 400.0f,
                   "20-200 200-19845", 44100.0, "mbRange2High", 20000.0f },
        DragCase { "BandDragScalesAndPushesLinkedNeighbours", threeBands, -1, 1, none, 60.0f, "20-320 320-3200 3200-20000" },
        DragCase { "BandDragIsClampedByItsNeighbours", { { 20.0f, 200.0f }, { 300.0f, 600.0f }, { 2000.0f, 20000.0f } },
                   -1, 1, none, 882.0f, "20-200 1000-2000 2000-20000" }),
        [] (const ::testing::TestParamInfo<DragCase>& p) { return std::string (p.param.name); });

    // One mouse action and the state expected after it. The defaults stand for no solo and all
    // five enable bits set, including those of bands the layout doesn't use.
    struct ActionCase
    {
        const char* name;
        std::vector<BandRange> ranges;
        std::function<void (MultibandViewFixture&)> act;
        const char* expectedLayout;
        int expectedSelectedBand;
        int expectedSolo = -1;
        int expectedEnabledMask = 31;
        // An empty string is compared, and demands that the action opened no host gesture at all.
        const char* expectedGestures = nullptr;     ///< null: not compared
    };

    void PrintTo (const ActionCase& c, std::ostream* os) { *os << c.name; }

    class ViewActions : public MultibandViewFixture, public ::testing::WithParamInterface<ActionCase>
    {
    };

    // Split, gap-add, remove, solo and power, by click, double-click and right-click.
    TEST_P (ViewActions, ChangeTheLayoutAsAsked)
    {
        const auto& c = GetParam();
        setRanges (c.ranges);
        // Band 1 is selected before each action, which the docking double-click depends on.
        view->setSelectedBands (1u << 1, 1);
        // Drops whatever the setup recorded, so gestures() lists the action's own events.
        host.events.clear();

        c.act (*this);
        // Some actions finish from the message loop, so it has to run before the layout is read;
        // the update then brings the view level with the processor.
        GuiTest::pumpMessages (10);
        view->update();

        EXPECT_EQ (layout(), c.expectedLayout);
        EXPECT_EQ (view->getSelectedBand(), c.expectedSelectedBand);
        EXPECT_EQ (processor.soloBand.load(), c.expectedSolo);
        EXPECT_EQ (processor.getEnabledBandMask(), c.expectedEnabledMask);
        EXPECT_FALSE (host.isGestureOpen());
        EXPECT_EQ (processor.bandLayoutSequence.load() & 1, 0);

        if (c.expectedGestures != nullptr)
        {
            EXPECT_EQ (gestures(), c.expectedGestures);
        }
    }

    using F = MultibandViewFixture;
    // Band 1 has a gap on either side, so docking it has to move both edges: 300 down to 200 and
    // 1000 up to 2000.
    const std::vector<BandRange> gaps { { 20.0f, 200.0f }, { 300.0f, 1000.0f }, { 2000.0f, 20000.0f } };

    // How the results come about: both splits of 200-2000 land on 632, its geometric mean, and
    // select the upper half. The 200-400 gap is one octave wide and is filled whole, while in the
    // 100-2000 gap a click at 400 adds an octave centred there, 400 / 1.414 = 283 to 566.
    // Unlinking at 200 moves each edge away by a factor of about 1.07, to 187 and 214. Removing a
    // band leaves its range empty instead of widening the neighbours. Switching band 2 off clears
    // bit 2 of the mask, so 31 becomes 0b11011.
    INSTANTIATE_TEST_SUITE_P (Cases, ViewActions, ::testing::Values (
        ActionCase { "ClickOnPlusSplitsTheBand", threeBands, [] (F& f) { f.click (f.addZone (632.0f)); },
                     "20-200 200-632 632-2000 2000-20000", 2 },
        ActionCase { "ClickOnPlusFillsANarrowGap", { { 20.0f, 200.0f }, { 400.0f, 2000.0f }, { 2000.0f, 20000.0f } },
                     [] (F& f) { f.click (f.addZone (283.0f)); }, "20-200 200-400 400-2000 2000-20000", 1 },
        ActionCase { "ClickOnPlusAddsAnOctaveInAWideGap", { { 20.0f, 100.0f }, { 2000.0f, 20000.0f } },
                     [] (F& f) { f.click (f.addZone (400.0f)); }, "20-100 283-566 2000-20000", 1 },
        ActionCase { "DoubleClickInABandWithoutGapsSplitsIt", threeBands, [] (F& f) { f.doubleClick (f.bandBody (1)); },
                     "20-200 200-632 632-2000 2000-20000", 2 },
        ActionCase { "DoubleClickOnASelectedBandDocksIt", gaps, [] (F& f) { f.doubleClick (f.bandBody (1)); },
                     "20-200 200-2000 2000-20000", 1, -1, 31, "begin mbRange2Low, end mbRange2Low, begin mbRange2High, end mbRange2High" },
        ActionCase { "DoubleClickOnALinkedGripUnlinksIt", threeBands,
                     [] (F& f) { f.doubleClick (f.view->linkedGripBounds (1).getCentre()); },
                     "20-187 214-2000 2000-20000", 0, -1, 31, "begin compBandHigh, end compBandHigh, begin mbRange2Low, end mbRange2Low" },
        ActionCase { "DoubleClickOnAGripJoinsItsNeighbour", gapAt300,
                     [] (F& f) { f.doubleClick (f.view->edgeGripBounds (2).getCentre()); }, "20-200 200-2000 2000-20000", 1 },
        ActionCase { "DoubleClickOnTheLowestGripExtendsTo20Hz", { { 200.0f, 2000.0f } },
                     [] (F& f) { f.doubleClick (f.view->edgeGripBounds (0).getCentre()); }, "20-2000", 0 },
        ActionCase { "RemoveButtonRemovesTheBand", threeBands, [] (F& f) { f.clickButton (1, 1); },
                     "20-200 2000-20000", 1 },
        ActionCase { "RightClickRemovesTheBand", threeBands,
                     [] (F& f) { f.click (f.bandBody (2), juce::ModifierKeys::rightButtonModifier); }, "20-200 200-2000", 1 },
        ActionCase { "RightClickKeepsTheOnlyBand", { { 20.0f, 20000.0f } },
                     [] (F& f) { f.click (f.bandBody (0), juce::ModifierKeys::rightButtonModifier); }, "20-20000", 0, -1, 31, "" },
        ActionCase { "SoloButtonSolosTheBand", threeBands, [] (F& f) { f.clickButton (2, 2); },
                     "20-200 200-2000 2000-20000", 1, 2, 31, "" },
        ActionCase { "SoloButtonAgainClearsTheSolo", threeBands,
                     [] (F& f) { f.clickButton (2, 2); f.clickButton (2, 2); }, "20-200 200-2000 2000-20000", 1 },
        ActionCase { "PowerButtonSwitchesTheBandOff", threeBands, [] (F& f) { f.clickButton (2, 0); },
                     "20-200 200-2000 2000-20000", 1, -1, 0b11011, "begin mbEnabled3, end mbEnabled3" }),
        [] (const ::testing::TestParamInfo<ActionCase>& p) { return std::string (p.param.name); });

    // Ctrl-click toggles bands in the selection, Shift-click selects from the anchor;
    // both report the mask and the band to show, a plain click a single band.
    TEST_F (ViewEditing, CtrlAndShiftClicksReportMultiBandSelections)
    {
        // Four crossovers make five bands, so every bit of the mask can be used.
        setEdges ({ 100.0f, 400.0f, 1600.0f, 6400.0f });
        std::vector<std::pair<unsigned int, int>> changes;
        std::vector<int> singles;
        view->onBandSelectionChanged = [&] (unsigned int mask, int band) { changes.emplace_back (mask, band); };
        view->onBandSelected = [&] (int band) { singles.push_back (band); };
        // JUCE maps commandModifier to Ctrl on Windows and Linux and to Cmd on macOS.
        const auto ctrl = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::commandModifier);
        const auto shiftClick = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);

        // Traced: the plain click selects band 1, Ctrl adds band 3 (0b01010), and Ctrl on band 1
        // takes it out again (0b01000) with band 3 still shown. Shift on band 4 then gives 3 to 4
        // (0b11000), so the anchor is band 3 and no longer the band first clicked.
        click (bandBody (1));
        click (bandBody (3), ctrl);
        click (bandBody (1), ctrl);
        click (bandBody (4), shiftClick);

        EXPECT_EQ (singles, std::vector<int> { 1 });
        using Change = std::pair<unsigned int, int>;
        EXPECT_EQ (changes, (std::vector<Change> { { 0b01010u, 3 }, { 0b01000u, 3 }, { 0b11000u, 4 } }));
        EXPECT_EQ (view->getSelectionMask(), 0b11000u);
        EXPECT_EQ (view->getSelectedBand(), 4);
        EXPECT_EQ (gestures(), "");
    }

    // The linked grip's menu offers the unlink only when one of the two bands can shrink.
    TEST_F (ViewEditing, UnlinkMenuItemIsEnabledOnlyWhenABandCanShrink)
    {
        // Builds the menu without showing it. The iterator refers to the menu, which therefore
        // needs to be a named local, and next() must run before getItem(). The checks are
        // non-fatal because a fatal one can't be used in a lambda that returns a value.
        const auto enabledItem = [this] (int edge)
        {
            const auto menu = view->makeLinkedEdgeMenu (edge);
            juce::PopupMenu::MenuItemIterator items (menu);
            EXPECT_TRUE (items.next());
            EXPECT_EQ (items.getItem().text, "Unlink band edges");
            return items.getItem().isEnabled;
        };

        EXPECT_TRUE (enabledItem (1));

        // Bands 1 and 2 are both exactly 1.18 wide (1180 / 1000 and 1392.4 / 1180), the narrowest
        // a band may be, so neither edge at 1180 Hz can give way.
        setRanges ({ { 20.0f, 1000.0f }, { 1000.0f, 1180.0f }, { 1180.0f, 1392.4f }, { 1392.4f, 20000.0f } });
        // Makes sure the edges really count as linked, so that the disabled item is down to the
        // band widths.
        ASSERT_GE (view->linkedEdgeOf (3), 0);
        EXPECT_FALSE (enabledItem (3));
    }

    // A release while another band-layout edit holds the layout cannot write: the staged
    // edges are dropped, so the audio is back on the parameters and the next drag works.
    TEST_F (ViewEditing, ReleaseDuringAnotherEditDropsTheStagedEdgesAndTheNextDragWorks)
    {
        const auto grip = view->linkedGripBounds (1).getCentre();
        press (grip);
        dragTo (grip.translated (60.0f, 0.0f));

        {
            // Held just for the release and closed by the brace, so the checks and the second drag
            // run with no edit open.
            BandLayoutEditScope other (processor);
            ASSERT_TRUE (other.isOpen());
            release (grip.translated (60.0f, 0.0f));
        }

        EXPECT_EQ (processor.pendingBandRanges.count.load(), 0);
        EXPECT_EQ (layout(), "20-200 200-2000 2000-20000");
        EXPECT_EQ (gestures(), "");

        // Lets the view take up the restored layout, which puts the crossover back under the old
        // grip position.
        view->update();
        dragBy (grip, 60.0f);
        EXPECT_EQ (layout(), "20-320 320-2000 2000-20000");
    }

    // A band count that changes under a drag ends it without writing anything.
    TEST_F (ViewEditing, BandCountChangeDuringADragCancelsIt)
    {
        const auto grip = view->linkedGripBounds (3).getCentre();
        press (grip);
        dragTo (grip.translated (30.0f, 0.0f));
        // Leaves two bands, so band 2 above the dragged 2000 Hz crossover disappears while the
        // button is still down.
        setPlainValue (processor, "mbCount", 2.0f);
        // Clears anything the count change itself recorded, leaving the events of the rest of the
        // drag.
        host.events.clear();
        dragTo (grip.translated (60.0f, 0.0f));
        release (grip.translated (60.0f, 0.0f));

        EXPECT_EQ (Access::dragEdge (*view), -1);
        EXPECT_EQ (processor.pendingBandRanges.count.load(), 0);
        EXPECT_EQ (gestures(), "");
        // The first step had already staged about 2530 Hz (2000 times 1.26), so an unchanged
        // parameter shows that none of it was written.
        EXPECT_FLOAT_EQ (value ("mbRange2High"), 2000.0f);
    }

    // Every press and drag is ignored while a band-layout edit is open elsewhere.
    TEST_F (ViewEditing, NothingHappensWhileALayoutEditIsOpen)
    {
        BandLayoutEditScope other (processor);
        ASSERT_TRUE (other.isOpen());
        click (view->bandButtonBounds (1, 0).getCentre());
        click (bandBody (1), juce::ModifierKeys::rightButtonModifier);
        dragBy (view->linkedGripBounds (1).getCentre(), 60.0f);
        // Closed before the message loop runs, so an action that had merely been queued would now
        // get its chance and show up in the checks below.
        other.close();
        GuiTest::pumpMessages (5);

        EXPECT_EQ (layout(), "20-200 200-2000 2000-20000");
        // The click on band 1's power button would have cleared bit 1 and left 29.
        EXPECT_EQ (processor.getEnabledBandMask(), 31);
        EXPECT_EQ (gestures(), "");
    }
}
