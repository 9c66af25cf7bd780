/*
 * Checks the gain reduction meter from its stored zoom range through its layout to its painted
 * pixels. Zoom steps write the range to the parameter state, from which a new meter reads it back.
 * ScaleLayout recomputes the tick and label positions from the meter's bar area, and the label and
 * bar tests look for ink at those positions. Further tests count cache builds across renders,
 * check the zoom buttons' looks, and compare partial repaints with whole ones. The layout depends
 * on the parent's width, so a meter that is measured or drawn needs a sized parent first.
 */
#include "gui/look/GainReductionMeter.h"
#include "gui/look/VelmorTypefaces.h"

#include "gui/BareParameterState.h"
#include "gui/EditorPalette.h"
#include "gui/RepaintWindow.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    using ParameterState = BareParameterState;

    /** The meter as the editor places it at a width W: 0.119 W by 0.268 W. */
    struct MeterFixture : ParameterState
    {
        // Declared before the meter, so the meter is destroyed first and leaves a parent that
        // still exists. The state it refers to lives in the base class and outlives both.
        juce::Component editor;
        GainReductionMeter meter { state, editorBackground, editorAccent };

        explicit MeterFixture (int editorWidth = 940)
        {
            // The editor gets its size and its child before the meter gets its bounds, because the
            // meter's layout reads the parent's width. At 940 the meter comes out 112 by 252, the
            // size of the first geometry case below.
            editor.setSize (editorWidth, juce::roundToInt (0.743 * editorWidth));
            editor.addAndMakeVisible (meter);
            meter.setBounds (juce::roundToInt (0.415 * editorWidth), juce::roundToInt (0.125 * editorWidth),
                             juce::roundToInt (0.119 * editorWidth), juce::roundToInt (0.268 * editorWidth));
            meter.setLabelTypeface (VelmorTypefaces::getSharedRegular());
        }

        juce::Image render (float scale) { return GuiTest::renderComponent (meter, scale, editorBackground); }
    };
}

//==============================================================================
namespace
{
    struct StoredZoomCase
    {
        const char* name;
        // A void value stands for a state without the property; the test then leaves it unset
        // instead of storing an empty value.
        juce::var stored;
        int expectedIndex;
    };

    std::ostream& operator<< (std::ostream& os, const StoredZoomCase& c) { return os << c.name; }

    struct StoredZoom : ::testing::TestWithParam<StoredZoomCase> {};
}

TEST_P (StoredZoom, OnlyAnExactTableEntryChoosesTheRange)
{
    ParameterState s;

    if (! GetParam().stored.isVoid())
        s.state.state.setProperty (GainReductionMeter::zoomProperty, GetParam().stored, nullptr);

    GainReductionMeter meter (s.state, editorBackground, editorAccent);
    EXPECT_EQ (meter.getZoomIndex(), GetParam().expectedIndex);
    // A lower index is a smaller range, so zooming in stops at index 0 (4 dB) and zooming out at
    // index 5 (48 dB).
    EXPECT_EQ (meter.getZoomInButton().isEnabled(), GetParam().expectedIndex > 0);
    EXPECT_EQ (meter.getZoomOutButton().isEnabled(), GetParam().expectedIndex < 5);
}

// Index 3 is the 24 dB range, used when the property is missing or holds no table entry. The type
// does not matter as long as the number matches: the text "36" gives index 4 and the integer 48
// gives index 5.
INSTANTIATE_TEST_SUITE_P (Values, StoredZoom,
                          ::testing::Values (StoredZoomCase { "missing", juce::var(), 3 },
                                             StoredZoomCase { "between", juce::var (24.5), 3 },
                                             StoredZoomCase { "zero", juce::var (0.0), 3 },
                                             StoredZoomCase { "four", juce::var (4.0), 0 },
                                             StoredZoomCase { "thirtySix", juce::var (36.0), 4 },
                                             StoredZoomCase { "thirtySixAsText", juce::var ("36"), 4 },
                                             StoredZoomCase { "fortyEight", juce::var (48), 5 },
                                             StoredZoomCase { "garbage", juce::var ("wide"), 3 }));

TEST (GainReductionMeter, ZoomStepsWriteTheRangeAndStopAtBothEnds)
{
    ParameterState s;
    GainReductionMeter meter (s.state, editorBackground, editorAccent);
    std::vector<float> reported;
    meter.onZoomChanged = [&reported] (float range) { reported.push_back (range); };

    // Starting from 24 dB, three of the five clicks can change the range, to 12, 8 and 4. The
    // other two meet the end of the table and must not report anything.
    for (int i = 0; i < 5; ++i)
        meter.getZoomInButton().triggerClick();

    // triggerClick posts the click as a message, so the results can be checked once the message
    // loop has run.
    GuiTest::pumpMessages (50);

    EXPECT_EQ (reported, (std::vector<float> { 12.0f, 8.0f, 4.0f }));
    EXPECT_EQ (meter.getZoomIndex(), 0);
    EXPECT_FALSE (meter.getZoomInButton().isEnabled());
    EXPECT_TRUE (meter.getZoomOutButton().isEnabled());
    EXPECT_EQ ((double) s.state.state.getProperty (GainReductionMeter::zoomProperty), 4.0);

    reported.clear();
    meter.stepZoom (-1);
    EXPECT_TRUE (reported.empty());

    // From index 0 there are five steps up to 48 dB; the last two calls must leave the range alone
    // and stay silent.
    for (int i = 0; i < 7; ++i)
        meter.stepZoom (1);

    EXPECT_EQ (reported, (std::vector<float> { 8.0f, 12.0f, 24.0f, 36.0f, 48.0f }));
    EXPECT_FALSE (meter.getZoomOutButton().isEnabled());
    EXPECT_EQ ((double) s.state.state.getProperty (GainReductionMeter::zoomProperty), 48.0);

    // A restored state reopens with the same range.
    GainReductionMeter reopened (s.state, editorBackground, editorAccent);
    EXPECT_EQ (reopened.getRangeDb(), 48.0f);
}

//==============================================================================
namespace
{
    struct GeometryCase
    {
        int parentWidth;
        int width, height;
        juce::Rectangle<int> zoomArea;
        juce::Rectangle<float> meterArea;
    };

    std::ostream& operator<< (std::ostream& os, const GeometryCase& c)
    {
        return os << c.width << " x " << c.height << " in " << c.parentWidth;
    }

    struct MeterGeometry : ::testing::TestWithParam<GeometryCase> {};
}

TEST_P (MeterGeometry, BarAreaAndZoomButtonsFollowTheParentWidth)
{
    const auto c = GetParam();
    ParameterState s;
    juce::Component parent;
    parent.setSize (c.parentWidth, 600);
    GainReductionMeter meter (s.state, editorBackground, editorAccent);
    parent.addAndMakeVisible (meter);
    meter.setSize (c.width, c.height);

    EXPECT_EQ (meter.getZoomButtonArea(), c.zoomArea);

    const auto area = meter.getMeterArea();
    EXPECT_NEAR (area.getX(), c.meterArea.getX(), 1e-3);
    EXPECT_NEAR (area.getY(), c.meterArea.getY(), 1e-3);
    EXPECT_NEAR (area.getWidth(), c.meterArea.getWidth(), 1e-3);
    EXPECT_NEAR (area.getHeight(), c.meterArea.getHeight(), 1e-3);

    // The zoom-out button on the left, the zoom-in button flush right, both square.
    const auto c0 = juce::jmin (c.zoomArea.getWidth() / 2, c.zoomArea.getHeight());
    // In the 940 case c0 is min (40 / 2, 18) = 18, so the zoom-out button spans x 36 to 54 and
    // leaves a gap before the other one. In the 300 case it is min (23 / 2, 10) = 10.
    EXPECT_EQ (meter.getZoomOutButton().getBounds(), c.zoomArea.withWidth (c0));
    EXPECT_EQ (meter.getZoomInButton().getRight(), c.zoomArea.getRight());
}

// The expected bar areas fit an inset i of 0.02 of the meter's height: x is 0.3 (w - i) + i and
// the width is 0.4 (w - i) - i. For 112 by 252, i = 5.04 gives 37.128 and 37.744. The raised
// bottom is the buttons' y + 5 - (0.14 * bar width + 3), so 228 + 5 - 8.284 = 224.716. In the
// small case that limit is about 283.8, below the expected 282, so no raise applies.
INSTANTIATE_TEST_SUITE_P (
    Sizes, MeterGeometry,
    ::testing::Values (
        // 940 wide editor: s = 18, buttons 40 x 18 at y 228; bar bottom raised to 224.716.
        GeometryCase { 940, 112, 252, { 36, 228, 40, 18 }, { 37.128f, 18.8f, 37.744f, 224.716f - 18.8f } },
        // 1410 wide: s = 27, 2 s + 6 = 60 wide; the raise is needed again.
        GeometryCase { 1410, 168, 378, { 54, 345, 60, 27 },
                       { 0.3f * (168.0f - 7.56f) + 7.56f, 28.2f, 0.4f * (168.0f - 7.56f) - 7.56f,
                         345.0f + 5.0f - (0.14f * (0.4f * (168.0f - 7.56f) - 7.56f) + 3.0f) - 28.2f } },
        // A small parent: the button size floor of 10 and the minimum spacing of 3.
        GeometryCase { 300, 60, 300, { 18, 284, 23, 10 }, { 22.2f, 6.0f, 15.6f, 282.0f - 6.0f } }));

//==============================================================================
namespace
{
    /** Scale geometry the way the meter draws it, computed independently for checks. */
    struct ScaleLayout
    {
        float top, bottom, labelX, labelWidth, labelHeight;

        explicit ScaleLayout (GainReductionMeter& meter)
        {
            const auto m = meter.getMeterArea();
            // For the 112 by 252 meter the bar area runs from 18.8 to 224.716. The 0.012 margin
            // puts top at about 21.27 and lowest at 222.24; taking 3.5 % off that span puts
            // bottom, the full-range tick, at about 215.21.
            top = m.getY() + 0.012f * m.getHeight();
            const auto lowest = m.getBottom() - 0.012f * m.getHeight();
            bottom = lowest - (lowest - top) * 0.035f;
            labelHeight = 0.063f * m.getHeight();
            // Labels begin to the right of the bar area, past the ticks, and end at least 1 short
            // of the meter's right edge. For the 112 wide meter that leaves about 20.7 from x
            // 90.3.
            labelX = m.getX() + 1.33f * m.getWidth() + juce::jmax (0.08f * m.getWidth(), 1.0f);
            labelWidth = (float) meter.getWidth() - juce::jmax (0.008f * (float) meter.getWidth(), 1.0f) - labelX;
        }

        // Thirteen ticks, i from 0 to 12, at equal distances; about 16.2 apart in the 112 by 252
        // meter.
        float tickY (int i) const { return top + (bottom - top) * (float) i / 12.0f; }

        juce::Rectangle<int> labelBox (int k, float scale) const
        {
            // Labels sit on ticks 0, 3, 6, 9 and 12, for k from 0 to 4. The box is centred on its
            // tick and rounded outwards after scaling, so partly covered pixels at its rim are
            // included.
            const auto y = tickY (3 * k);
            return (juce::Rectangle<float> (labelX, y - 0.7f * labelHeight, labelWidth, 1.4f * labelHeight) * scale)
                .getSmallestIntegerContainer();
        }
    };

    /** How well the meter's label box matches the text drawn alone in the label's font:
        the overlap of the two coverage maps (sum of minima over sum of maxima), where the
        meter's coverage is its brightness above the panel relative to a fully covered
        pixel of the scale colour (0xd3d3d3 at alpha 115). */
    double labelMatch (const juce::Image& meterImage, const ScaleLayout& layout, int k, const juce::String& text,
                       float scale)
    {
        const auto box = layout.labelBox (k, scale);
        const auto y = layout.tickY (3 * k);
        const auto font = juce::Font (VelmorTypefaces::getSharedRegular()).withHeight (layout.labelHeight);

        const auto reference = GuiTest::render (meterImage.getWidth(), meterImage.getHeight(), 1.0f, [&] (juce::Graphics& g)
        {
            // The reference picture already has the meter picture's pixel size, hence the render
            // scale of 1. The transform then puts the logical label coordinates on the same pixels
            // as in the meter.
            g.addTransform (juce::AffineTransform::scale (scale));
            g.setColour (juce::Colours::white);
            // Spacing, rounding of the box, justification and the squeeze limit all move or
            // reshape glyphs, so a change to any of them in the meter's labels has to be repeated
            // here or the overlap drops.
            g.setFont (font.withExtraKerningFactor (juce::jmax (font.getExtraKerningFactor(), 0.105f)));
            g.drawFittedText (text, juce::Rectangle<float> (layout.labelX, y - 0.7f * layout.labelHeight,
                                                            layout.labelWidth, 1.4f * layout.labelHeight).toNearestInt(),
                              juce::Justification::centredLeft, 1, 0.65f);
        }, juce::Colours::black);

        // The darkest green in the box is taken as the bare panel, so the box has to contain some
        // background around the digits.
        int panel = 255;

        for (int py = box.getY(); py < box.getBottom(); ++py)
            for (int px = box.getX(); px < box.getRight(); ++px)
                panel = juce::jmin (panel, (int) meterImage.getPixelAt (px, py).getGreen());

        // 211 is the green of 0xd3d3d3. Over a panel of 30, a fully covered pixel reaches 30 + 181
        // * 115 / 255, about 111.6, and that level counts as coverage 1. The panel has to be
        // darker than 211, since full - panel is the divisor below.
        const auto full = (double) panel + (211.0 - panel) * 115.0 / 255.0;
        double overlap = 0.0, total = 0.0;

        for (int py = box.getY(); py < box.getBottom(); ++py)
            for (int px = box.getX(); px < box.getRight(); ++px)
            {
                const auto a = juce::jlimit (0.0, 1.0, (meterImage.getPixelAt (px, py).getGreen() - panel) / (full - panel));
                const auto b = reference.getPixelAt (px, py).getGreen() / 255.0;
                overlap += juce::jmin (a, b);
                total += juce::jmax (a, b);
            }

        // Identical coverage gives 1 and disjoint ink gives 0. Two empty boxes would divide by
        // zero, so they count as no match.
        return total <= 0.0 ? 0.0 : overlap / total;
    }

    struct LabelCase
    {
        int zoomIndex;
        std::array<const char*, 5> labels;
        float scale;
    };

    std::ostream& operator<< (std::ostream& os, const LabelCase& c)
    {
        return os << GainReductionMeter::zoomRangesDb[(size_t) c.zoomIndex] << " dB at scale " << c.scale;
    }

    struct MeterLabels : ::testing::TestWithParam<LabelCase> {};
}

TEST_P (MeterLabels, EveryThirdTickCarriesItsNumber)
{
    const auto c = GetParam();
    MeterFixture f;
    // The meter opens at index 3 because its state holds no range, so the difference can be
    // several steps at once: -3 for the 4 dB case and 0 for the 24 dB one.
    f.meter.stepZoom (c.zoomIndex - f.meter.getZoomIndex());
    const auto image = f.render (c.scale);
    GuiTest::writePng (image, "gr-meter-" + juce::String ((int) f.meter.getRangeDb()) + "db-x" + juce::String (c.scale));

    const ScaleLayout layout (f.meter);

    for (int k = 0; k < 5; ++k)
    {
        const auto match = labelMatch (image, layout, k, c.labels[(size_t) k], c.scale);
        EXPECT_GT (match, 0.75) << "label " << c.labels[(size_t) k];

        // A wrong number in the same place matches clearly worse.
        const auto wrong = juce::String (c.labels[(size_t) k]).startsWith ("1") ? "7" : "1";
        // The substitute has to differ clearly from the real label: 12 or 18 is tested against 7,
        // because a 1 would share its first digit, and the others against 1.
        EXPECT_LT (labelMatch (image, layout, k, wrong, c.scale), match - 0.2) << "label " << c.labels[(size_t) k];
    }

    // 13 ticks: a lit pixel on each tick row, between the bars and the labels.
    const auto m = f.meter.getMeterArea();
    for (int i = 0; i <= 12; ++i)
    {
        const auto y = layout.tickY (i);
        // 1.245 bar widths is past the bars, which end at 1.0, and before the labels, which begin
        // beyond 1.33. The second sample lies 0.02 of the bar height higher, about 4 in this
        // meter, well short of the next tick.
        const auto x = m.getX() + 1.245f * m.getWidth();
        const auto p = image.getPixelAt ((int) (x * c.scale), (int) (y * c.scale));
        const auto above = image.getPixelAt ((int) (x * c.scale), (int) ((y - 0.02f * m.getHeight()) * c.scale));
        EXPECT_GT ((int) p.getGreen(), (int) above.getGreen() + 8) << "tick " << i;
    }
}

// Label k shows a quarter of the range times k, so 36 dB reads 0, 9, 18, 27 and 36 from top to
// bottom.
INSTANTIATE_TEST_SUITE_P (Zooms, MeterLabels,
                          ::testing::Values (LabelCase { 0, { "0", "1", "2", "3", "4" }, 1.0f },
                                             LabelCase { 0, { "0", "1", "2", "3", "4" }, 2.0f },
                                             LabelCase { 3, { "0", "6", "12", "18", "24" }, 1.0f },
                                             LabelCase { 4, { "0", "9", "18", "27", "36" }, 2.0f },
                                             LabelCase { 5, { "0", "12", "24", "36", "48" }, 1.0f }));

//==============================================================================
namespace
{
    // Ticks and labels are drawn in a grey, whose red and blue are about equal, so the demand for
    // 60 more red than blue keeps them from counting as bars.
    bool isBar (juce::Colour p)
    {
        // The bars run from the accent x 0.714 at the top to the accent at the scale's bottom.
        return p.getRed() > 110 && p.getRed() > p.getBlue() + 60;
    }

    /** The lowest bar pixel (logical y) in the column at logical x, or -1. */
    float barBottomAt (const juce::Image& image, float scale, float x)
    {
        const auto px = (int) (x * scale);

        // Searches upwards so that the first hit is the bar's lowest pixel. Adding 1 turns that
        // pixel row into its lower edge: row 99 at scale 2 gives 50.
        for (int py = image.getHeight() - 1; py >= 0; --py)
            if (isBar (image.getPixelAt (px, py)))
                return (float) (py + 1) / scale;

        return -1.0f;
    }

    struct BarCase
    {
        bool midSide;
        float left, right;
        float scale;
    };

    std::ostream& operator<< (std::ostream& os, const BarCase& c)
    {
        return os << (c.midSide ? "mid/side " : "stereo ") << c.left << " / " << c.right << " dB at scale " << c.scale;
    }

    struct MeterBars : ::testing::TestWithParam<BarCase> {};
}

TEST_P (MeterBars, BarsGrowDownFromZeroByTheReductionAndStopAtTheBottom)
{
    const auto c = GetParam();
    MeterFixture f;
    f.meter.midSide = c.midSide;
    f.meter.leftReductionDb = c.left;
    f.meter.rightReductionDb = c.right;
    const auto image = f.render (c.scale);
    GuiTest::writePng (image, juce::String ("gr-meter-bars-") + (c.midSide ? "ms-" : "lr-") + juce::String (c.left)
                                  + "-" + juce::String (c.right) + "-x" + juce::String (c.scale));

    const ScaleLayout layout (f.meter);
    const auto m = f.meter.getMeterArea();
    // Uses 24 because the fixture opens at that range. A reduction of 6 dB covers a quarter of the
    // scale, ending near y 69.8, and 40 dB is held at the bottom tick, near 215.2.
    const auto expectedBottom = [&] (float db)
    {
        return layout.top + (layout.bottom - layout.top) * juce::jlimit (0.0f, 1.0f, db / 24.0f);
    };

    // Column centres: two halves, or side / mid / side in proportions 0.23 / 0.54 / 0.23.
    std::vector<std::pair<float, float>> columns;

    // In mid/side mode the left value is the mid reduction, in the centre column, and the right
    // value is the side reduction, shown in both outer columns.
    if (c.midSide)
        columns = { { m.getX() + 0.12f * m.getWidth(), c.right }, { m.getCentreX(), c.left },
                    { m.getRight() - 0.12f * m.getWidth(), c.right } };
    else
        columns = { { m.getX() + 0.27f * m.getWidth(), c.left }, { m.getRight() - 0.27f * m.getWidth(), c.right } };

    for (const auto& [x, db] : columns)
    {
        const auto bottom = barBottomAt (image, c.scale, x);

        // With no reduction the search finds no bar pixel and returns -1, which is how an absent
        // bar is recognised.
        if (db <= 0.0f)
            EXPECT_LT (bottom, 0.0f) << "no bar at x " << x;
        else
            EXPECT_NEAR (bottom, expectedBottom (db), 1.0f) << "bar at x " << x;

        EXPECT_LE (bottom, layout.bottom + 0.5f);
    }
}

INSTANTIATE_TEST_SUITE_P (Values, MeterBars,
                          ::testing::Values (BarCase { false, 6.0f, 12.0f, 1.0f }, BarCase { false, 6.0f, 12.0f, 2.0f },
                                             BarCase { false, 0.0f, 40.0f, 1.0f }, BarCase { true, 18.0f, 3.0f, 1.0f },
                                             BarCase { true, 18.0f, 3.0f, 2.0f }));

TEST (GainReductionMeter, BadReductionValuesDrawNoBar)
{
    MeterFixture f;
    // NaN makes every ordered comparison false, so it can slip past a check that a normal
    // out-of-range number such as -5 would trigger; the two channels cover both kinds.
    f.meter.leftReductionDb = std::numeric_limits<float>::quiet_NaN();
    f.meter.rightReductionDb = -5.0f;
    const auto image = f.render (1.0f);
    EXPECT_EQ (GuiTest::countWhere (image, isBar), 0);
}

TEST (GainReductionMeter, ANarrowMeterDrawsNoBarsButItsPanelAndScale)
{
    ParameterState s;
    juce::Component parent;
    parent.setSize (940, 700);
    GainReductionMeter meter (s.state, editorBackground, editorAccent);
    parent.addAndMakeVisible (meter);
    // By the width formula of the geometry cases, 0.4 * (20 - 5.04) - 5.04 leaves less than 1 for
    // the bars, too little to draw them even at 12 dB. The rest of the meter must still appear.
    meter.setBounds (0, 0, 20, 252);
    meter.leftReductionDb = meter.rightReductionDb = 12.0f;

    const auto image = GuiTest::renderComponent (meter, 2.0f, editorBackground);
    GuiTest::writePng (image, "gr-meter-narrow-x2");

    EXPECT_EQ (GuiTest::countWhere (image, isBar), 0);
    EXPECT_GT (GuiTest::countWhere (image, [] (juce::Colour p) { return p != editorBackground; }), 100);
}

//==============================================================================
TEST (GainReductionMeter, PanelAndGrainRebuildOnlyForSizeAndScale)
{
    MeterFixture f;
    f.meter.leftReductionDb = 3.0f;

    for (int i = 0; i < 4; ++i)
        f.render (1.0f);

    EXPECT_EQ (f.meter.getPanelCache().builds, 1);
    EXPECT_EQ (f.meter.getBezelCache().builds, 1);
    const auto grainBuilds = f.meter.getGrain().builds;
    EXPECT_EQ (grainBuilds, 1);

    // Values and zoom change what the bars and labels show, not the panel.
    f.meter.leftReductionDb = 9.0f;
    f.meter.midSide = true;
    f.meter.stepZoom (1);
    f.render (1.0f);
    EXPECT_EQ (f.meter.getPanelCache().builds, 1);
    EXPECT_EQ (f.meter.getBezelCache().builds, 1);

    // Another display scale, then another size.
    f.render (2.0f);
    f.render (2.0f);
    EXPECT_EQ (f.meter.getPanelCache().builds, 2);
    EXPECT_EQ (f.meter.getBezelCache().builds, 2);

    f.meter.setSize (f.meter.getWidth(), f.meter.getHeight() + 10);
    f.render (2.0f);
    f.render (2.0f);
    EXPECT_EQ (f.meter.getPanelCache().builds, 3);
    EXPECT_EQ (f.meter.getBezelCache().builds, 3);
    // Unlike the panel and the bezel, the grain stays at its single build through both the scale
    // change and the size change.
    EXPECT_EQ (f.meter.getGrain().builds, grainBuilds);
}

//==============================================================================
namespace
{
    struct ZoomButtonCase
    {
        const char* name;
        bool zoomIn;
        bool enabled;
        juce::Button::ButtonState state;
        // Expected alpha of the symbol, 0 to 255, for this combination of enablement and button
        // state.
        int alpha;
    };

    std::ostream& operator<< (std::ostream& os, const ZoomButtonCase& c) { return os << c.name; }

    struct ZoomButtonLook : ::testing::TestWithParam<ZoomButtonCase> {};
}

TEST_P (ZoomButtonLook, MinusOrPlusInTheUpperPartWithTheStateAlpha)
{
    const auto c = GetParam();
    GainReductionMeter::ZoomButton button (c.zoomIn);
    button.setBounds (0, 0, 40, 40);
    button.setEnabled (c.enabled);
    // Set after setEnabled, because juce::Button may recompute its state when its enablement
    // changes.
    button.setState (c.state);
    EXPECT_EQ (button.getName(), c.zoomIn ? "Zoom meter in" : "Zoom meter out");

    const auto image = GuiTest::renderComponent (button, 1.0f);
    // The saved picture has the editor's background for viewing, while the checks use the
    // transparent one, where a pixel's alpha is the symbol's own.
    GuiTest::writePng (GuiTest::renderComponent (button, 2.0f, editorBackground), juce::String ("gr-zoom-") + c.name);

    // Horizontal bar at 0.28 h, from 0.28 w to 0.72 w, 2.2 thick; the plus crosses it
    // without a brighter spot.
    const auto bar = image.getPixelAt (14, 11);
    EXPECT_NEAR ((int) bar.getAlpha(), c.alpha, 3);
    EXPECT_LE (GuiTest::channelDistance (bar.withAlpha ((juce::uint8) 255), juce::Colour (0xffd3d3d3)), 4);
    // Pixel 20, 11 is where the two strokes of the plus cross. Drawn separately at alpha 120 they
    // would add up to about 184 here, so the plus has to be filled as one shape.
    EXPECT_NEAR ((int) image.getPixelAt (20, 11).getAlpha(), c.alpha, 3);
    EXPECT_EQ (image.getPixelAt (20, 24).getAlpha(), 0) << "nothing below the symbol";

    // Only the plus has the vertical stroke.
    EXPECT_EQ (image.getPixelAt (20, 5).getAlpha() > 0, c.zoomIn);
}

INSTANTIATE_TEST_SUITE_P (States, ZoomButtonLook,
                          ::testing::Values (ZoomButtonCase { "out-rest", false, true, juce::Button::buttonNormal, 120 },
                                             ZoomButtonCase { "in-rest", true, true, juce::Button::buttonNormal, 120 },
                                             ZoomButtonCase { "in-hover", true, true, juce::Button::buttonOver, 184 },
                                             ZoomButtonCase { "in-down", true, true, juce::Button::buttonDown, 217 },
                                             ZoomButtonCase { "in-disabled", true, false, juce::Button::buttonNormal, 51 }));


//==============================================================================
namespace
{
    struct ReadOut
    {
        float left, right;
        bool midSide;
    };

    std::ostream& operator<< (std::ostream& os, const ReadOut& r)
    {
        return os << (r.midSide ? "mid/side " : "stereo ") << r.left << " / " << r.right << " dB";
    }
}

// The meter, fed read-outs frame by frame as the editor feeds it, and repainted in only
// the areas it invalidates, shows what a whole paint of each frame shows, byte for byte:
// bars that grow, shrink, get short enough for their top corners to round less, vanish,
// come back, fill the range, and a change of channel mode. A bar that moves repaints its
// changed end, not the bars' whole area (a step of a dB or so: a few pixels).
TEST (GainReductionMeter, RepaintingOnlyWhatTheReadOutsInvalidateShowsTheWholePaint)
{
    // The order matters, since a frame is judged against what the one before left on screen. 30 dB
    // exceeds the 24 dB range, and the pair 23 / 11 comes twice so that the channel mode alone
    // changes.
    const ReadOut frames[] {
        { 6.0f, 6.5f, false },  { 6.4f, 7.2f, false },  { 5.1f, 7.0f, false },   { 0.3f, 0.1f, false },
        { 0.05f, 0.0f, false }, { 0.0f, 0.0f, false },  { 2.0f, 0.0f, false },   { 30.0f, 24.0f, false },
        { 23.0f, 11.0f, false }, { 23.0f, 11.0f, true }, { 18.0f, 12.5f, true }, { 0.0f, 12.0f, true },
        { 4.0f, 4.0f, false },
    };

    for (const auto scale : { 1.0f, 2.0f })
    {
        ParameterState s;
        RepaintWindow window (940, 420, editorBackground, scale);
        GainReductionMeter meter (s.state, editorBackground, editorAccent);
        window.addAndMakeVisible (meter);
        meter.setBounds (390, 100, 112, 252);
        meter.setLabelTypeface (VelmorTypefaces::getSharedRegular());
        // Bounds and typeface are set before the start, since even the first frame is required to
        // invalidate nothing outside the bars.
        window.start();

        for (const auto& frame : frames)
        {
            SCOPED_TRACE (::testing::Message() << frame << " at scale " << scale);
            // Copied before showReductions replaces the values, for the step size check below.
            const ReadOut previous { meter.leftReductionDb, meter.rightReductionDb, meter.midSide };
            meter.showReductions (frame.left, frame.right, frame.midSide);
            window.paintInvalidated();

            EXPECT_EQ (GuiTest::maxDifference (window.getPicture(), window.paintWhole()), 0);

            const auto painted = window.getLastInvalidated().getBounds();
            // The painted area is in window coordinates, so the bar area is moved by the meter's
            // position before the two are compared.
            EXPECT_TRUE ((meter.getBarsArea() + meter.getPosition()).contains (painted)) << painted.toString();

            // Both values must exceed 1 dB because very short bars also change their corners. A
            // step of 1.5 dB is 1.5 / 24, a sixteenth of the scale, which leaves room under the
            // limit of a quarter of the bar area's height.
            const auto smallStep = [] (float a, float b) { return a > 1.0f && b > 1.0f && std::abs (a - b) <= 1.5f; };

            if (frame.midSide == previous.midSide && smallStep (previous.left, frame.left) && smallStep (previous.right, frame.right))
                EXPECT_LT (painted.getHeight(), meter.getBarsArea().getHeight() / 4) << painted.toString();
        }

        // The window's picture is in physical pixels, so the meter's logical bounds are scaled
        // before they cut it out.
        GuiTest::writePng (window.getPicture().getClippedImage ((meter.getBounds() * scale)),
                           "gr-meter-partial-repaints-x" + juce::String (scale));
    }
}
