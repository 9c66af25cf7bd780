/*
 * Draws sliders, toggles, a text button and menu items off screen through CustomLookAndFeel and
 * compares the pixels with positions and colours worked out in the tests. Fixtures hold a look
 * together with the component that uses it; a test sets the look's public fields as an editor
 * would, renders, and measures the image. The pulse tests feed in time steps by hand and check the
 * level, the brightness and when a repaint is asked for. Measured pixel positions are divided by
 * the render scale, so expectations stay in logical units at both 1x and 2x.
 */
#include "gui/look/CustomLookAndFeel.h"
#include "gui/look/GainReductionMeter.h"
#include "gui/look/VelmorTypefaces.h"
#include "presets/ParameterIds.h"

#include "gui/BareParameterState.h"
#include "gui/EditorPalette.h"
#include "gui/RepaintWindow.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    const juce::Colour limitThumb (0xff846824);
    // Fully opaque, so a drawn line passes the alpha threshold of 120 in inkInBarArea.
    const juce::Colour limitLine (0xff525354);

    juce::Font bodyFont (float height)
    {
        // A font made from a typeface starts at JUCE's default height, so the wanted height has to
        // be applied afterwards.
        return juce::Font (VelmorTypefaces::getSharedRegular()).withHeight (height);
    }

    /** The limit slider as the editor sets it up: range, id, transparent track, thumb colour. */
    void setUpLimitSlider (juce::Slider& slider, CustomLookAndFeel& look)
    {
        // The plain slider test further down sets no id and expects a bar with a pointer, so the
        // id must be in place before this slider is drawn.
        slider.setComponentID (CustomLookAndFeel::grLimitSliderId);
        // The value is not the limit in dB: tests convert decibels with dbToGrLimit and use 0.0
        // for no limit. The slider snaps values to the 0.1 step.
        slider.setRange (0.0, 48.1, 0.1);
        slider.setColour (juce::Slider::backgroundColourId, juce::Colour (0x00000000));
        slider.setColour (juce::Slider::trackColourId, juce::Colour (0x00000000));
        slider.setColour (juce::Slider::thumbColourId, limitThumb);
        // The slider refers to the look without owning it, so the caller keeps the look alive and
        // detaches the slider again.
        slider.setLookAndFeel (&look);
    }

    /** The limit slider beside a 940-wide editor's meter: the bar area sits 30 px in from
        the slider's left edge. */
    struct LimitSliderFixture
    {
        // Declared before the slider and therefore destroyed after it: the slider must not outlive
        // the look it draws with.
        CustomLookAndFeel look;
        juce::Slider slider { juce::Slider::LinearVertical, juce::Slider::NoTextBox };
        // In the slider's own coordinates. The slider sits at 0, 0, so these are also logical
        // positions in the rendered picture.
        const juce::Rectangle<float> barArea { 30.0f, 8.0f, 37.744f, 205.916f };

        LimitSliderFixture()
        {
            look.setColours (editorBackground, editorAccent, editorText, bodyFont (16.0f));
            look.grMeterArea = barArea;
            look.grLimitColour = limitLine;
            setUpLimitSlider (slider, look);
            slider.setBounds (0, 0, 80, 226);
        }

        ~LimitSliderFixture() { slider.setLookAndFeel (nullptr); }

        /** Where the look puts the line for a proportion of the scale. */
        float lineY (double proportion) const
        {
            // The scale leaves 1.2 % of the bar height free at both ends: 0.012 x 205.916 = 2.47,
            // so proportion 0 lies at y = 211.45 and proportion 1 at y = 10.47. Half of the range,
            // proportion 0.5175, gives 107.44.
            const auto top = barArea.getY() + 0.012f * barArea.getHeight();
            const auto bottom = barArea.getBottom() - 0.012f * barArea.getHeight();
            return bottom + (top - bottom) * (float) proportion;
        }

        // Renders without a background, so untouched pixels stay transparent. The alpha thresholds
        // in the two measuring helpers depend on that.
        juce::Image render (float scale) { return GuiTest::renderComponent (slider, scale); }
    };

    /** Rows (logical) where the bar area holds opaque-ish pixels. */
    juce::Rectangle<float> inkInBarArea (const juce::Image& image, float scale, juce::Rectangle<float> barArea)
    {
        // Drops one pixel column on each side, so marker pixels that touch the edge of the bar
        // area do not count as line. At scale 1 the fixture's bar area gives columns 31 to 66.
        const auto box = (barArea * scale).getSmallestIntegerContainer().reduced (1, 0);
        int top = -1, bottom = -1;

        for (int y = box.getY(); y < box.getBottom(); ++y)
            for (int x = box.getX(); x < box.getRight(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 120)
                {
                    // Rows are visited from top to bottom, so the first hit fixes the top and
                    // later hits only move the bottom.
                    top = top < 0 ? y : top;
                    // The bottom is exclusive, one past the last inked row. Gaps between inked
                    // rows go unnoticed.
                    bottom = y + 1;
                    break;
                }

        // No row had ink: the empty rectangle is what callers test for when no line is expected.
        if (top < 0)
            return {};

        // Just the vertical extent is measured; x and width are copied from the bar area.
        return juce::Rectangle<float> (barArea.getX(), (float) top / scale, barArea.getWidth(), (float) (bottom - top) / scale);
    }

    /** Vertical middle (logical) of the marker's pixels left of the bar area. */
    float markerCentreY (const juce::Image& image, float scale, float barLeft)
    {
        // Stops one pixel short of the bar area to keep the limit line out of the measurement:
        // with the bar at 30 and scale 2, the strip is 59 pixels wide.
        juce::Image left = image.getClippedImage ({ 0, 0, (int) (barLeft * scale) - 1, image.getHeight() });
        // A resting marker has an alpha of about 166, so a threshold of 100 keeps its body and
        // drops faint edge pixels.
        const auto box = GuiTest::boundsWhere (left, [] (juce::Colour p) { return p.getAlpha() > 100; });
        return box.toFloat().getCentreY() / scale;
    }

    // One limit and meter range with the expected picture. The proportion is 0.035 + 0.965 x (1 -
    // limit / range), and stays at 0.035 when the limit is deeper than the range or absent.
    struct LimitCase
    {
        const char* name;
        double limitDb;      // < 0: unlimited
        float rangeDb;
        bool engaged;
        // False for no limit and for a limit the visible range cannot show; then just the marker
        // at the foot of the scale remains.
        bool expectLine;
        double proportion;
    };

    // GoogleTest prints parameters with this, so a failure names the case instead of dumping
    // bytes.
    std::ostream& operator<< (std::ostream& os, const LimitCase& c) { return os << c.name; }

    // Used by the TEST_P below. The plain TEST cases that share the name derive from the standard
    // test class and get neither parameters nor members from here.
    struct LimitMarker : ::testing::TestWithParam<std::tuple<LimitCase, float>> {};
}

TEST_P (LimitMarker, LineAndMarkerSitOnTheMeterScale)
{
    const auto [c, scale] = GetParam();
    LimitSliderFixture f;
    // The look reads its range and engaged state while painting, so both are set before the
    // render.
    f.look.grRangeDb = c.rangeDb;
    f.look.grLimitEngaged = c.engaged;
    // A negative limit becomes the slider value 0.0. No listener is told, but the value still
    // changes and the render shows it.
    f.slider.setValue (c.limitDb < 0.0 ? 0.0 : dbToGrLimit (c.limitDb), juce::dontSendNotification);

    const auto image = f.render (scale);
    // A separate render over the editor's background for viewing; the measurements use the
    // transparent one.
    GuiTest::writePng (GuiTest::renderComponent (f.slider, scale, editorBackground),
                       juce::String ("gr-limit-") + c.name + "-x" + juce::String (scale));

    const auto expectedY = f.lineY (c.proportion);
    // The marker is expected in each case, with or without a line, so this check comes before the
    // early return.
    EXPECT_NEAR (markerCentreY (image, scale, f.barArea.getX()), expectedY, 1.0f);

    const auto ink = inkInBarArea (image, scale, f.barArea);

    if (! c.expectLine)
    {
        EXPECT_TRUE (ink.isEmpty()) << "a flat marker only, no line";
        return;
    }

    // The line (about 0.031 w thick) starts half its thickness above the marker's height.
    ASSERT_FALSE (ink.isEmpty());
    // Here 0.031 x 37.744 = 1.17, so the line's top lies 0.585 above its centre: about 106.86 for
    // the half-range cases. The jmax keeps very narrow meters at a thickness of 1.
    EXPECT_NEAR (ink.getY(), expectedY - 0.5f * juce::jmax (0.031f * f.barArea.getWidth(), 1.0f), 1.0f);
}

// Seven cases at two scales give fourteen tests. For 12 dB on a 48 dB range the proportion is
// 0.035 + 0.965 x 0.75 = 0.759; a limit of 0 dB reaches the top at 1.0. The engaged flag must not
// bring out a line when there is no limit.
INSTANTIATE_TEST_SUITE_P (
    Limits, LimitMarker,
    ::testing::Combine (
        ::testing::Values (LimitCase { "unlimited", -1.0, 24.0f, true, false, 0.035 },
                           LimitCase { "deeper-than-range", 30.0, 24.0f, false, false, 0.035 },
                           LimitCase { "equal-to-range", 24.0, 24.0f, false, true, 0.035 },
                           LimitCase { "half-range", 12.0, 24.0f, false, true, 0.035 + 0.965 * 0.5 },
                           LimitCase { "half-range-engaged", 12.0, 24.0f, true, true, 0.035 + 0.965 * 0.5 },
                           LimitCase { "zoomed-out", 12.0, 48.0f, false, true, 0.035 + 0.965 * 0.75 },
                           LimitCase { "zero", 0.0, 4.0f, true, true, 1.0 }),
        ::testing::Values (1.0f, 2.0f)));

namespace
{
    /** The meter and the limit slider placed as the editor places them in a W-wide editor. */
    struct MeterWithLimit
    {
        // Comes first because the meter is built from its state and has to be destroyed before it.
        BareParameterState parameters;
        // The parent does not own its children. They are declared later, so they are destroyed,
        // and leave the parent, while it still exists.
        juce::Component editor;
        GainReductionMeter meter { parameters.state, editorBackground, editorAccent };
        CustomLookAndFeel look;
        juce::Slider slider { juce::Slider::LinearVertical, juce::Slider::NoTextBox };

        explicit MeterWithLimit (int w)
        {
            look.setColours (editorBackground, editorAccent, editorText, bodyFont (0.021f * (float) w));
            look.grLimitColour = limitLine;
            // Every size follows from the width: 940 gives a height of 698, and below a meter at x
            // = 390 that is 112 wide and 252 high.
            editor.setSize (w, juce::roundToInt (0.743f * (float) w));
            editor.addAndMakeVisible (meter);
            editor.addAndMakeVisible (slider);
            meter.setLabelTypeface (VelmorTypefaces::getSharedRegular());
            meter.setBounds (juce::roundToInt (0.415 * w), juce::roundToInt (0.125 * w), juce::roundToInt (0.119 * w),
                             juce::roundToInt (0.268 * w));

            setUpLimitSlider (slider, look);

            // The bar area in editor coordinates, and the slider around it.
            const auto bar = meter.getMeterArea().translated ((float) meter.getX(), (float) meter.getY());
            // The vertical margin unit: 14 % of the bar width, at least 3 px. The slider reaches
            // this far plus 2 px above and below the bar, so a marker at either end of the scale
            // has room.
            const auto c = juce::jmax (0.14f * bar.getWidth(), 3.0f);
            // 1.7320508 is the square root of 3, so c times it is the height of an equilateral
            // triangle with half side c. For bars wider than about 13 px the 0.7 share is the
            // larger margin. Floor here and ceil on the far sides round outwards, so nothing is
            // cut off.
            const auto left = (int) std::floor (bar.getX() - juce::jmax (c * 1.7320508f + 4.0f, 0.7f * bar.getWidth()));
            const auto top = (int) std::floor (bar.getY() - c - 2.0f);
            const auto right = (int) std::ceil (bar.getRight() + juce::jmax (0.18f * bar.getWidth(), 4.0f));
            const auto bottom = (int) std::ceil (bar.getBottom() + c + 2.0f);
            // Caps the slider's bottom edge, so the slider does not reach over the zoom button and
            // take its clicks.
            const auto zoomTop = meter.getY() + meter.getZoomButtonArea().getY();
            const auto x0 = juce::jmax (left, 0), y0 = juce::jmax (top, 0);
            // Turns the bar area into slider coordinates. It must use the clamped origin that
            // setBounds gets; with the unclamped left and top the line would shift whenever the
            // slider is held at the editor's edge. The fractional part of the position is kept.
            look.grMeterArea = bar.translated ((float) -x0, (float) -y0);
            // Cut to the editor's width and height and to the zoom button, but never smaller than
            // 1 x 1.
            slider.setBounds (x0, y0, juce::jmax (juce::jmin (right, w) - x0, 1),
                              juce::jmax (juce::jmin (bottom, zoomTop, editor.getHeight()) - y0, 1));
        }

        ~MeterWithLimit() { slider.setLookAndFeel (nullptr); }

        /** The meter's area of the editor, rendered with the slider over it. */
        juce::Image render (float scale)
        {
            // Both bounds are in editor coordinates, so their union is the smallest picture that
            // holds the meter and the slider.
            const auto area = meter.getBounds().getUnion (slider.getBounds());
            return GuiTest::render (area.getWidth(), area.getHeight(), scale, [this, area] (juce::Graphics& g)
            {
                g.fillAll (editorBackground);
                // Moves the union's top left corner to 0, 0 of the picture.
                g.setOrigin (-area.getPosition());
                // The meter comes first because the slider is drawn on top of it, the order in
                // which they were added to the editor.
                for (auto* c : { static_cast<juce::Component*> (&meter), static_cast<juce::Component*> (&slider) })
                {
                    // Restores the origin after each component; otherwise the second offset would
                    // be added to the first.
                    juce::Graphics::ScopedSaveState state (g);
                    g.setOrigin (c->getPosition());
                    c->paintEntireComponent (g, true);
                }
            });
        }
    };
}

// Works out the height of the 12 dB tick from the meter's side and the height of the limit line
// from the slider's side, checks that the two agree, and then looks for the line in the picture.
TEST (LimitMarker, TheLimitLineSitsOnTheMeterTickOfItsValue)
{
    for (const auto scale : { 1.0f, 2.0f })
    {
        MeterWithLimit f (940);
        f.meter.leftReductionDb = 9.0f;
        f.meter.rightReductionDb = 14.0f;
        // Neither range is set in this test, so it relies on the look and the meter both starting
        // with a 24 dB scale.
        f.slider.setValue (dbToGrLimit (12.0), juce::dontSendNotification);
        const auto image = f.render (scale);
        GuiTest::writePng (image, "gr-meter-with-limit-12db-x" + juce::String (scale));

        // The 12 dB tick of the 24 dB scale is the seventh of thirteen.
        const auto bar = f.meter.getMeterArea();
        const auto top = bar.getY() + 0.012f * bar.getHeight();
        const auto lowest = bar.getBottom() - 0.012f * bar.getHeight();
        // The lowest 3.5 % of the span lies below the end of the scale, the same 0.035 that
        // appears in the line proportions. The 12 dB tick is halfway up the rest, 0.4825 of the
        // span from the top.
        const auto scaleBottom = lowest - (lowest - top) * 0.035f;
        const auto tickY = top + (scaleBottom - top) * 0.5f;

        // In the picture's coordinates: where the limit line crosses the bar area.
        const auto origin = f.meter.getBounds().getUnion (f.slider.getBounds()).getPosition().toFloat();
        // Goes from slider coordinates through the editor to the picture. The last factor, 1 -
        // 0.5175 = 0.4825, is the distance from the top as a share of the span.
        const auto lineY = f.look.grMeterArea.getY() + (float) f.slider.getY() - origin.y
                           + (0.012f * bar.getHeight())
                           + (bar.getHeight() - 0.024f * bar.getHeight()) * (1.0f - (float) (0.035 + 0.965 * 0.5));
        EXPECT_NEAR (lineY, tickY + (float) f.meter.getY() - origin.y, 1e-3f) << "the scales agree";

        // The line's light top edge shows in the picture at that height, over the left bar's
        // column (its 9 dB bar ends above the line, so only the dark panel lies behind).
        const auto x = (int) ((bar.getX() + 0.25f * bar.getWidth() + (float) f.meter.getX() - origin.x) * scale);
        int brightestRow = 0, brightest = 0;

        // Searches 3 logical pixels either side of the expected height, which is wider than the
        // tolerance checked below, so a misplaced line is found and reported with its real row.
        for (int py = (int) ((lineY - 3.0f) * scale); py <= (int) ((lineY + 3.0f) * scale); ++py)
        {
            const auto level = (int) image.getPixelAt (x, py).getGreen();

            // The strict comparison keeps the topmost of equally bright rows, which suits the
            // light top edge.
            if (level > brightest)
            {
                brightest = level;
                brightestRow = py;
            }
        }

        EXPECT_NEAR ((float) brightestRow / scale, lineY - 0.5f, 1.0f);
        EXPECT_GT (brightest, 40) << "the panel behind is about 14";
    }
}

// Renders one fixture twice with nothing but the engaged flag changed, so any difference between
// the pictures comes from that flag.
TEST (LimitMarker, AnEngagedLimitBrightensTheLineOnly)
{
    LimitSliderFixture f;
    f.slider.setValue (dbToGrLimit (12.0), juce::dontSendNotification);
    const auto idle = f.render (2.0f);
    f.look.grLimitEngaged = true;
    const auto engaged = f.render (2.0f);

    // Mean brightness of the line's rows at the middle of the bar area.
    const auto lineLevel = [&f] (const juce::Image& image)
    {
        // 12 dB sits halfway only on a 24 dB range, which this test leaves at the look's starting
        // value.
        const auto y = f.lineY (0.035 + 0.965 * 0.5);
        const auto x = (int) (f.barArea.getCentreX() * 2.0f);
        int sum = 0, count = 0;

        // With y = 107.44 this reads rows 213 to 216 of the 2x picture. The same rows are read in
        // both images, so edge pixels weigh equally. The start never lies below the end, so count
        // is at least 1.
        for (int py = (int) ((y - 0.6f) * 2.0f); py <= (int) ((y + 0.6f) * 2.0f); ++py, ++count)
            sum += image.getPixelAt (x, py).getGreen();

        return (float) sum / (float) count;
    };

    // L = 0x52 when engaged, 0x52 x 0.82 = 0x43 when not.
    EXPECT_GT (lineLevel (engaged), lineLevel (idle) + 8.0f);
    // A pixel fully covered by the line differs by about 15 levels (82 against 67), which lies
    // inside the window of 8 to 25.
    EXPECT_LT (lineLevel (engaged), lineLevel (idle) + 25.0f);

    // The marker itself keeps its colours.
    const auto markerArea = juce::Rectangle<int> (0, 0, (int) (f.barArea.getX() * 2.0f) - 2, idle.getHeight());
    EXPECT_EQ (GuiTest::maxDifference (idle.getClippedImage (markerArea), engaged.getClippedImage (markerArea)), 0);
}

TEST (LimitMarker, FlatMarkerIsTheDimmedThumbColourAtRest)
{
    // No value is set, so the slider rests at its minimum of 0.0, which means no limit and puts
    // the marker at 0.035.
    LimitSliderFixture f;
    // 1.155 is 2 / sqrt (3), two thirds of the height of an equilateral triangle with half side c.
    // With c = 5.28 the sample lies at x = 23.9, y = 204.4.
    const auto centre = juce::Point<float> (f.barArea.getX() - 1.155f * juce::jmax (0.14f * f.barArea.getWidth(), 3.0f),
                                            f.lineY (0.035));
    const auto restAlpha = f.render (1.0f).getPixelAt ((int) centre.x, (int) centre.y).getAlpha();
    // 166 of 255 is an opacity of 0.65.
    EXPECT_NEAR ((int) restAlpha, 166, 2);

    // Forces full alpha so the comparison is about hue and brightness alone.
    const auto colour = f.render (1.0f).getPixelAt ((int) centre.x, (int) centre.y).withAlpha ((juce::uint8) 255);
    // 82 % of the way from the thumb colour to grey 0x77, roughly (121, 116, 104).
    EXPECT_LE (GuiTest::channelDistance (colour, limitThumb.interpolatedWith (juce::Colour (0xff777777), 0.82f)), 2);
}

TEST (LimitMarker, SliderLayoutSpansTheScaleOfTheBarArea)
{
    LimitSliderFixture f;
    const auto layout = f.look.getSliderLayout (f.slider);
    const auto top = juce::roundToInt (f.barArea.getY() + 0.012f * f.barArea.getHeight());
    const auto bottom = juce::roundToInt (f.barArea.getBottom() - 0.012f * f.barArea.getHeight());
    // Top and bottom round to 10 and 211, so the bounds are 80 wide and 201 high. The width is the
    // slider's own, not the bar area's.
    EXPECT_EQ (layout.sliderBounds, juce::Rectangle<int> (0, top, 80, bottom - top));

    // Before the editor knows the bar area, and for any other slider, the framework's layout.
    f.look.grMeterArea = {};
    // The qualified call skips the look's override and asks the base class directly. The slider
    // still has its id here, so the empty bar area alone has to trigger the fallback.
    EXPECT_EQ (f.look.getSliderLayout (f.slider).sliderBounds,
               f.look.juce::LookAndFeel_V2::getSliderLayout (f.slider).sliderBounds);
}

TEST (CustomLookAndFeel, PlainLinearSliderIsABarWithAPointer)
{
    CustomLookAndFeel look;
    // It gets no component id, so the look draws it as an ordinary slider.
    juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    slider.setLookAndFeel (&look);
    slider.setColour (juce::Slider::trackColourId, juce::Colours::red);
    slider.setColour (juce::Slider::thumbColourId, juce::Colour (0xff00ff00));
    slider.setRange (0.0, 1.0);
    // The middle of a 0 to 1 range, which on a height of 200 is y = 100.
    slider.setValue (0.5, juce::dontSendNotification);
    slider.setBounds (0, 0, 100, 200);

    const auto image = GuiTest::renderComponent (slider, 1.0f);
    GuiTest::writePng (GuiTest::renderComponent (slider, 2.0f, editorBackground), "custom-look-plain-slider-x2");

    // The bar: 22 px wide at the right edge.
    const auto bar = GuiTest::boundsWhere (image, [] (juce::Colour p) { return p == juce::Colours::red; });
    EXPECT_EQ (bar.getX(), 78);
    EXPECT_EQ (bar.getRight(), 100);

    // The pointer (thumb colour x 0.714) left of the bar at the value's height.
    const auto pointer = GuiTest::boundsWhere (image, [] (juce::Colour p) { return p.getGreen() > 100 && p.getRed() < 50; });
    ASSERT_FALSE (pointer.isEmpty());
    EXPECT_NEAR (pointer.getCentreY(), 100, 3);
    EXPECT_LT (pointer.getX(), 78);
    slider.setLookAndFeel (nullptr);
}

//==============================================================================
namespace
{
    // The two flags are independent: one picks the kind of toggle through its component id, the
    // other its state.
    struct ToggleCase
    {
        const char* name;
        bool optionSwitch;
        bool on;
    };

    std::ostream& operator<< (std::ostream& os, const ToggleCase& c) { return os << c.name; }

    // GoogleTest builds a new fixture for each parameter, so a component id set in one case cannot
    // reach the next.
    struct ToggleLook : ::testing::TestWithParam<std::tuple<ToggleCase, float>>
    {
        CustomLookAndFeel look;
        juce::ToggleButton button;

        ToggleLook()
        {
            look.setColours (editorBackground, editorAccent, editorText, bodyFont (16.0f));
            button.setLookAndFeel (&look);
            button.setBounds (0, 0, 44, 22);
        }

        ~ToggleLook() override { button.setLookAndFeel (nullptr); }
    };
}

TEST_P (ToggleLook, PillTrackAndThumbFollowTheState)
{
    const auto [c, scale] = GetParam();

    // Plain toggles keep the empty id; the look recognises option switches by this one.
    if (c.optionSwitch)
        button.setComponentID (CustomLookAndFeel::optionsSwitchId);

    button.setToggleState (c.on, juce::dontSendNotification);
    const auto image = GuiTest::renderComponent (button, scale, editorBackground);
    GuiTest::writePng (image, juce::String ("toggle-") + c.name + "-x" + juce::String (scale));

    const auto base = c.optionSwitch ? juce::Colour (0xff17171a) : editorBackground; // x 0.7692308 for option switches

    // The track at the free end of the pill (where the thumb is not).
    const auto freeX = c.on ? 8.0f : 36.0f;
    const auto track = image.getPixelAt ((int) (freeX * scale), (int) (11.0f * scale));

    if (c.on)
    {
        // Accent divided by about 2.0 .. 1.4 (2.12 .. 1.57 for option switches) from top to bottom.
        const auto mid = c.optionSwitch ? 1.0f / 1.845f : 1.0f / 1.7f;
        EXPECT_NEAR ((int) track.getRed(), (int) ((float) editorAccent.getRed() * mid), 12);
    }
    else
    {
        EXPECT_NEAR ((int) track.getRed(), (int) ((float) base.getRed() * 0.375f), 4);
    }

    // The thumb (a 0.85 h disc of the base colour) on the right when on, on the left when off.
    const auto thumbX = c.on ? 44.0f - 2.0f - 0.425f * 22.0f : 2.0f + 0.425f * 22.0f;
    const auto thumb = image.getPixelAt ((int) (thumbX * scale), (int) (11.0f * scale));
    EXPECT_LE (GuiTest::channelDistance (thumb, base), 16) << thumb.toDisplayString (true).toStdString();
}

INSTANTIATE_TEST_SUITE_P (States, ToggleLook,
                          ::testing::Combine (::testing::Values (ToggleCase { "plain-off", false, false },
                                                                 ToggleCase { "plain-on", false, true },
                                                                 ToggleCase { "switch-off", true, false },
                                                                 ToggleCase { "switch-on", true, true }),
                                              ::testing::Values (1.0f, 2.0f)));

TEST (CustomLookAndFeel, OnlyPlainTogglesFollowThePulse)
{
    CustomLookAndFeel look;
    look.setColours (editorBackground, editorAccent, editorText, bodyFont (16.0f));

    // Makes a new button on each call while the look is shared, so two pictures of one kind can
    // differ only through the look's state.
    const auto renderToggle = [&look] (bool optionSwitch)
    {
        juce::ToggleButton button;
        button.setComponentID (optionSwitch ? CustomLookAndFeel::optionsSwitchId : "");
        button.setLookAndFeel (&look);
        button.setBounds (0, 0, 44, 22);
        button.setToggleState (true, juce::dontSendNotification);
        auto image = GuiTest::renderComponent (button, 1.0f, editorBackground);
        button.setLookAndFeel (nullptr);
        return image;
    };

    // Both reference pictures must be taken before the pulse fields are changed below.
    const auto plainSteady = renderToggle (false);
    const auto switchSteady = renderToggle (true);

    // Written directly, without advancing time and without naming a pulsing button: a plain toggle
    // takes its dimming from these fields as it is painted.
    look.pulse.brightness = 0.3f;
    look.pulse.level = 1.0f;
    EXPECT_GT (GuiTest::maxDifference (renderToggle (false), plainSteady), 20);
    EXPECT_EQ (GuiTest::maxDifference (renderToggle (true), switchSteady), 0);
}

TEST (CustomLookAndFeel, TogglesOfOneSizeReuseTheirThumbImage)
{
    CustomLookAndFeel look;
    juce::ToggleButton button;
    button.setLookAndFeel (&look);
    button.setBounds (0, 0, 44, 22);

    for (int i = 0; i < 3; ++i)
        GuiTest::renderComponent (button, 1.0f);

    // Three paints at one size and scale share a single build.
    EXPECT_EQ (look.getToggleSurface().builds, 1);

    // The thumb keeps its colours when switched; only its place moves.
    button.setToggleState (true, juce::dontSendNotification);
    GuiTest::renderComponent (button, 1.0f);
    EXPECT_EQ (look.getToggleSurface().builds, 1);

    // The image is made for a given pixel scale, so doubling the scale needs a second build
    // although the button's size is the same.
    GuiTest::renderComponent (button, 2.0f);
    EXPECT_EQ (look.getToggleSurface().builds, 2);
    button.setLookAndFeel (nullptr);
}

//==============================================================================
namespace
{
    struct PulseStep
    {
        float target;
        double seconds;
        float expectedLevel;
    };
}

TEST (CustomLookAndFeelPulse, LevelFollowsTheTargetAndTheCycleDimsTheButton)
{
    // Starts at rest; the blocks below continue with this one object, so the level and phase each
    // leaves behind matter to the next.
    CustomLookAndFeel::Pulse pulse;

    // At 60 frames a second the level approaches a target of 1 with a time constant of 1/7 s.
    for (int frame = 0; frame < 60; ++frame)
        EXPECT_TRUE (pulse.advance (1.0f, 1.0 / 60.0));

    // After one second, seven time constants, the remaining gap is about exp (-7) = 0.0009.
    EXPECT_NEAR (pulse.level, 1.0f, 0.002f);

    // At full level a cycle lasts 1 / 2.73 s and dims to 1 - 0.76 at its darkest.
    float darkest = 1.0f, brightest = 0.0f;

    // Sixty steps of 1/240 s are a quarter of a second, about 0.68 of a cycle. Whether both
    // extremes fall inside depends on the phase left by the first loop, so changing that loop can
    // upset the two checks below.
    for (int frame = 0; frame < 60; ++frame)
    {
        pulse.advance (1.0f, 1.0 / 240.0);
        darkest = juce::jmin (darkest, pulse.brightness);
        brightest = juce::jmax (brightest, pulse.brightness);
    }

    EXPECT_NEAR (darkest, 0.24f, 0.01f);
    EXPECT_NEAR (brightest, 1.0f, 0.01f);

    // Long frames count as 0.1 s at most.
    CustomLookAndFeel::Pulse slow, capped;
    slow.advance (1.0f, 0.1);
    capped.advance (1.0f, 5.0);
    EXPECT_EQ (slow.level, capped.level);
    EXPECT_EQ (slow.phase, capped.phase);

    // Once the target is gone the level decays, and below 0.015 the pulse stops at full
    // brightness with one last repaint.
    int repaints = 0;

    for (int frame = 0; frame < 120; ++frame)
        repaints += pulse.advance (0.0f, 1.0 / 60.0) ? 1 : 0;

    EXPECT_EQ (pulse.level, 0.0f);
    EXPECT_EQ (pulse.brightness, 1.0f);
    // At rest with no target, a further step asks for nothing.
    EXPECT_FALSE (pulse.advance (0.0f, 1.0 / 60.0));
    EXPECT_LT (repaints, 120);
}

// The button is never put into a window, so the target of 1 must leave the level at 0.
TEST (CustomLookAndFeelPulse, AButtonThatIsNotShowingDoesNotPulse)
{
    CustomLookAndFeel look;
    juce::ToggleButton button;
    button.setToggleState (true, juce::dontSendNotification);
    look.setPulsingButton (&button);
    look.pulseTarget = 1.0f;
    look.advancePulse (0.05);
    EXPECT_EQ (look.pulse.level, 0.0f);

    // A deleted button is forgotten.
    {
        juce::ToggleButton temporary;
        // The look must not own or keep a plain pointer to the button, which is gone when
        // advancePulse runs after this block.
        look.setPulsingButton (&temporary);
    }
    look.advancePulse (0.05);
    EXPECT_EQ (look.pulse.level, 0.0f);
}

// A pulsing toggle repaints on the frames whose step changes how it is drawn and on no
// others: repainting only those shows what a whole paint of every frame shows, byte for
// byte, from a faint pulse (whose colours stay put for several frames) to a strong one.
TEST (CustomLookAndFeelPulse, TheToggleRepaintsOnlyWhenItsColoursChange)
{
    for (const auto target : { 0.02f, 0.3f, 1.0f })
    {
        SCOPED_TRACE (::testing::Message() << "target " << target);
        CustomLookAndFeel look;
        look.setColours (editorBackground, editorAccent, editorText, bodyFont (16.0f));
        RepaintWindow window (120, 60, editorBackground, 1.0f);
        juce::ToggleButton button;
        button.setLookAndFeel (&look);
        button.setToggleState (true, juce::dontSendNotification);
        window.addAndMakeVisible (button);
        button.setBounds (20, 15, 41, 21);
        look.setPulsingButton (&button);
        look.pulseTarget = target;
        // Started after the button is in place, so the first picture already contains it.
        window.start();

        int repaints = 0;
        const int frames = 90;

        for (int frame = 0; frame < frames; ++frame)
        {
            // The order matters: advance the pulse, paint what that invalidated, then compare the
            // kept picture with a whole paint of the same state.
            look.advancePulse (1.0 / 60.0, &window);
            window.paintInvalidated();
            repaints += window.getLastInvalidated().isEmpty() ? 0 : 1;
            ASSERT_EQ (GuiTest::maxDifference (window.getPicture(), window.paintWhole()), 0) << "frame " << frame;
        }

        // Guards against a pulse that never runs, for which the comparison above would hold
        // trivially.
        EXPECT_GT (repaints, 0);

        // With a target of 0.02 the colours move by so little that 8-bit values repeat over
        // several frames.
        if (target < 0.05f)
            EXPECT_LT (repaints, frames / 2);

        button.setLookAndFeel (nullptr);
    }
}

//==============================================================================
TEST (CustomLookAndFeel, TextButtonsHaveNoBodyAndADarkBoldCaptionWhenOn)
{
    CustomLookAndFeel look;
    look.setColours (editorBackground, editorAccent, editorText, bodyFont (18.0f));
    juce::TextButton button ("Clean");
    button.setLookAndFeel (&look);
    button.setBounds (0, 0, 90, 24);

    const auto rest = GuiTest::renderComponent (button, 1.0f);
    button.setToggleState (true, juce::dontSendNotification);
    // Rendered over white because the caption turns dark when on and is found by its dark pixels.
    const auto on = GuiTest::renderComponent (button, 1.0f, juce::Colours::white);
    button.setEnabled (false);
    button.setToggleState (false, juce::dontSendNotification);
    const auto disabled = GuiTest::renderComponent (button, 1.0f);
    GuiTest::writePng (GuiTest::renderComponent (button, 2.0f, editorBackground), "custom-look-text-button-disabled-x2");
    button.setLookAndFeel (nullptr);

    // Finds the pixel with the highest alpha. Glyph edges are antialiased, so the most covered
    // pixel is the one that shows the caption's true colour and opacity. An image with no ink
    // returns transparent black.
    const auto strongest = [] (const juce::Image& image)
    {
        juce::Colour best;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > best.getAlpha())
                    best = image.getPixelAt (x, y);

        return best;
    };

    // No body: the corners stay clear, only the caption is drawn.
    EXPECT_EQ (rest.getPixelAt (1, 1).getAlpha(), 0);
    EXPECT_LE (GuiTest::channelDistance (strongest (rest), editorText), 3);
    // 102 of 255 is an opacity of 0.4.
    EXPECT_NEAR ((int) strongest (disabled).getAlpha(), 102, 2);

    // Toggled on: the background x 0.303 (9, 9, 10) over white, thickened by faux bold.
    const auto darkPixels = GuiTest::countWhere (on, [] (juce::Colour p) { return p.getRed() < 40; });
    EXPECT_GT (darkPixels, 30);
}

TEST (CustomLookAndFeel, PopupMenuItemsAreFlatWithAnAccentHighlight)
{
    CustomLookAndFeel look;
    look.setColours (editorBackground, editorAccent, editorText, bodyFont (15.0f));

    // Calls the look's drawing method directly, so no menu window has to be opened.
    const auto renderItem = [&look] (bool separator, bool highlighted, const juce::String& text)
    {
        return GuiTest::render (160, 24, 1.0f, [&] (juce::Graphics& g)
        {
            look.drawPopupMenuItem (g, { 0, 0, 160, 24 }, separator, true, highlighted, false, false, text, {}, nullptr,
                                    nullptr);
        });
    };

    const auto plain = renderItem (false, false, "Open folder");
    const auto highlighted = renderItem (false, true, "Open folder");
    const auto separator = renderItem (true, false, {});

    EXPECT_EQ (plain.getPixelAt (2, 2), editorBackground);
    // Alpha 102 lays the accent over the background at 40 %; the tolerance of 1 allows for
    // rounding.
    EXPECT_LE (GuiTest::channelDistance (highlighted.getPixelAt (2, 2),
                                         editorBackground.overlaidWith (editorAccent.withAlpha ((juce::uint8) 102))), 1);
    // A separator item shows nothing but background, with no rule drawn across it.
    EXPECT_EQ (GuiTest::countWhere (separator, [] (juce::Colour p) { return p != editorBackground; }), 0);

    // The caption starts 8 px in, centred vertically.
    const auto text = GuiTest::boundsWhere (plain, [] (juce::Colour p) { return p.getRed() > 90; });
    EXPECT_GE (text.getX(), 8);
    // The 3 px of slack cover the blank space before the first glyph.
    EXPECT_LE (text.getX(), 11);
    EXPECT_NEAR (text.getCentreY(), 12, 2);
    GuiTest::writePng (highlighted, "custom-look-menu-item-highlighted");

    // No owning editor: 16 pixels high.
    EXPECT_FLOAT_EQ (look.getPopupMenuFont().getHeight(), 16.0f);
}

// Menus take their size from the editor that owns the look, not from whatever editor
// another instance has open; once the owner is gone they fall back to 16 pixels.
TEST (CustomLookAndFeel, MenuFontFollowsTheOwningEditorOnly)
{
    CustomLookAndFeel look;
    // Held by pointer so the test can delete it while the look is still in use.
    auto owner = std::make_unique<juce::Component>();
    owner->setSize (1150, 854);
    juce::Component otherEditor;
    otherEditor.setSize (2300, 1709);

    // The second editor is never passed to the look. At twice the size it would lead to 40 pixels
    // if it had any influence.
    look.setMenuSizeReference (owner.get());
    EXPECT_FLOAT_EQ (look.getPopupMenuFont().getHeight(), 20.0f);

    owner->setSize (575, 427);
    // Half the size gives half the height without setting the reference again, so the size is read
    // when the font is asked for.
    EXPECT_FLOAT_EQ (look.getPopupMenuFont().getHeight(), 10.0f);

    // Nobody tells the look, so its reference has to notice by itself that the component is gone.
    owner.reset();
    EXPECT_FLOAT_EQ (look.getPopupMenuFont().getHeight(), 16.0f);
}
