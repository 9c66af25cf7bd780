/*
 * Checks a knob's look at two levels: the static text and shadow calculations directly, and the
 * rest by rendering a styled knob off screen and reading its pixels. StyledKnob carries the state,
 * since hover, press and an open editor last into later renders, so the order of calls within a
 * test matters. To find value text, the helpers render the knob again without text and keep the
 * pixels that differ. Positions are computed in knob units and multiplied by the display scale.
 * Some tests also read the look's cached images and build counters, which a render must fill
 * first.
 */
#include "gui/look/CustomKnob.h"
#include "gui/look/TextPainters.h"
#include "gui/look/VelmorTypefaces.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    using Look = CustomKnob::KnobLookAndFeel;

    // Given both to the knob as its own background and to the renderer as the surface behind it,
    // so the two blend without an edge.
    const juce::Colour editorBackground (0xff1e1f22);
    const juce::Colour accent (0xffd4a73b);
    const juce::Colour valueText (0xff74756e);

    //==============================================================================
    struct TextCase
    {
        // Multiplied by scale before formatting: 2.5 with scale 5 is 12.5, shown as 12 ms.
        double value;
        const char* unit;
        // When true the text drops the minus sign: -18 reads 18 dB. When false the sign stays, as
        // in -1 dB for -1.5.
        bool negative;
        double scale;
        // UTF-8 bytes, because the ratio's top value is written with a sign outside ASCII.
        const char* expected;
    };

    // Googletest prints the parameter through this when a case fails; without it the report would
    // show the struct's raw bytes.
    std::ostream& operator<< (std::ostream& out, const TextCase& c) { return out << c.value << " " << c.unit; }

    class KnobValueText : public ::testing::TestWithParam<TextCase> {};

    TEST_P (KnobValueText, FormatsByUnit)
    {
        const auto& c = GetParam();
        // The explicit UTF-8 wrapper is needed because juce::String takes a plain char pointer as
        // ASCII, which would garble the infinity sign.
        EXPECT_EQ (Look::getValueText (c.value, c.unit, c.negative, c.scale), juce::String (juce::CharPointer_UTF8 (c.expected)));
    }

    // The cases sit on the edges of each rule. Ratios below 2 round to one decimal, so 1.99 gives
    // 2.0, while from 2 up they are cut to whole numbers, so 24.9 gives 24, and 25 turns into
    // infinity. Units of dB, % and ms cut towards zero, so -0.5 gives 0 without a sign. Values
    // without a unit round to one decimal. 0.29f times 100 is about 28.999999, so plain cutting
    // would show 28.
    INSTANTIATE_TEST_SUITE_P (Units, KnobValueText, ::testing::Values (
        TextCase { 1.5, "ratio", false, 1.0, "1.5 : 1" },
        TextCase { 1.0, "ratio", false, 1.0, "1.0 : 1" },
        TextCase { 1.99, "ratio", false, 1.0, "2.0 : 1" },
        TextCase { 2.0, "ratio", false, 1.0, "2 : 1" },
        TextCase { 4.0, "ratio", false, 1.0, "4 : 1" },
        TextCase { 24.9, "ratio", false, 1.0, "24 : 1" },
        TextCase { 25.0, "ratio", false, 1.0, "\xe2\x88\x9e : 1" },
        TextCase { -18.0, "dB", true, 1.0, " 18 dB" },
        TextCase { 0.0, "dB", true, 1.0, " 0 dB" },
        TextCase { -0.5, "dB", false, 1.0, " 0 dB" },
        TextCase { -1.5, "dB", false, 1.0, " -1 dB" },
        TextCase { 55.7, "%", false, 1.0, " 55 %" },
        TextCase { 2.5, "ms", false, 5.0, " 12 ms" },
        TextCase { 0.999, "%", false, 100.0, " 99 %" },
        // A float parameter value a hair below a whole number still shows that number.
        TextCase { (double) 0.29f, "%", false, 100.0, " 29 %" },
        TextCase { (double) 1.8f, "ms", false, 5.0, " 9 ms" },
        TextCase { 0.26, "", false, 1.0, "0.3" },
        TextCase { -3.14, "", false, 1.0, "-3.1" }));

    // A plus sign is written for gains above zero, but zero itself carries none.
    TEST (KnobAutoGainText, ShowsTheSignedValueWithOneDecimal)
    {
        EXPECT_EQ (Look::getAutoGainText (30.0f), "A +30.0 dB");
        EXPECT_EQ (Look::getAutoGainText (-26.44f), "A -26.4 dB");
        EXPECT_EQ (Look::getAutoGainText (0.0f), "A 0.0 dB");
    }

    TEST (KnobShadowMargins, ScaleWithWidthAndDisplayScale)
    {
        // Radius and offset are in device pixels; a negative offset moves the light shadow up.
        struct Case { int width; float scale; Look::ShadowMargins dark, light; };
        // The last row shows the ties: the 154 row at scale 1 has radius 15 and light offset -3,
        // and times 1.5 these are 22.5 and -4.5, which go to the even 22 and -4.
        const Case cases[] = {
            { 20, 1.0f, { 3, 2 }, { 3, -2 } },
            { 20, 2.0f, { 6, 4 }, { 6, -4 } },
            { 122, 1.0f, { 12, 13 }, { 12, -3 } },
            { 122, 2.0f, { 24, 26 }, { 24, -6 } },
            { 154, 1.0f, { 15, 16 }, { 15, -3 } },
            { 154, 1.5f, { 22, 24 }, { 22, -4 } },     // ties round to even
        };

        for (const auto& c : cases)
        {
            const auto dark = Look::getDarkShadow (c.width, c.scale);
            const auto light = Look::getLightShadow (c.width, c.scale);
            EXPECT_EQ (dark.radius, c.dark.radius) << c.width << " x" << c.scale;
            EXPECT_EQ (dark.offset, c.dark.offset) << c.width << " x" << c.scale;
            EXPECT_EQ (light.radius, c.light.radius) << c.width << " x" << c.scale;
            EXPECT_EQ (light.offset, c.light.offset) << c.width << " x" << c.scale;
        }
    }

    //==============================================================================
    /** A knob styled as the editor styles them, drawn on the editor's background. */
    struct StyledKnob
    {
        // The default range of 1 to 25 suits the ratio knob, whose text turns to infinity at 25;
        // tests with other units pass their own range.
        explicit StyledKnob (const juce::String& unit, int size = 122, double minimum = 1.0, double maximum = 25.0)
            : knob (unit)
        {
            knob.setSize (size, size);
            knob.setRange (minimum, maximum);
            // The same typeface the tests measure their expected text widths with; another one
            // here would break those comparisons.
            knob.setValueTypeface (VelmorTypefaces::getSharedRegular());
            knob.setTextColour (valueText);
            knob.setHighlightColour (accent);
            knob.setBackgroundColour (editorBackground);
        }

        // Paints the knob in its present state. The image is written to disk only when a name is
        // given, so helper renders leave no files.
        juce::Image render (float scale, const juce::String& name = {})
        {
            auto image = GuiTest::renderComponent (knob, scale, editorBackground);
            if (name.isNotEmpty())
                GuiTest::writePng (image, name);
            return image;
        }

        // Calls the handler directly, without a real pointer. There is no matching leave, so the
        // knob stays hovered for every later render of this object.
        void hover() { knob.mouseEnter (GuiTest::mouseEvent (knob, { 5.0f, 5.0f }, {})); }

        void press()
        {
            const juce::Point<float> at (5.0f, 5.0f);
            // The event position and the mouse-down position are equal, so this is a press without
            // a drag. No release follows, and the knob stays pressed.
            knob.mouseDown (GuiTest::mouseEvent (knob, at, juce::ModifierKeys::leftButtonModifier, at));
        }

        /** Opens the value editor as a double-click in the centre does. */
        juce::TextEditor& openValueEditor()
        {
            const auto centre = knob.getLocalBounds().getCentre().toFloat();
            knob.mouseDoubleClick (GuiTest::mouseEvent (knob, centre, juce::ModifierKeys::leftButtonModifier, centre, 2));
            jassert (knob.getValueEditor() != nullptr);
            // The editor belongs to the knob, so the reference must not be used after the editor
            // closes.
            return *knob.getValueEditor();
        }

        CustomKnob knob;
    };

    /** Where the value text is: the pixels that differ from the same knob drawn without
        text (display mode "never"), as a mask (white where text is). */
    juce::Image textMask (StyledKnob& styled, const juce::Image& shown, float scale)
    {
        // The mode is kept and put back, so the caller's knob is unchanged afterwards. Hover,
        // press and editor state are left as they are, and the bare picture is drawn with the
        // state at this call, not the one in which the shown picture was made.
        const int mode = styled.knob.getKnobLookAndFeel().valueDisplayMode;
        styled.knob.setValueDisplayMode (2);
        const auto bare = styled.render (scale);
        styled.knob.setValueDisplayMode (mode);

        juce::Image mask (juce::Image::ARGB, shown.getWidth(), shown.getHeight(), true, juce::SoftwareImageType());
        // A difference of 24 or less is ignored, so faint antialiased edges do not widen the
        // text's bounds. Both pictures must have the same scale, as they are compared pixel by
        // pixel.
        for (int y = 0; y < shown.getHeight(); ++y)
            for (int x = 0; x < shown.getWidth(); ++x)
                if (GuiTest::channelDistance (shown.getPixelAt (x, y), bare.getPixelAt (x, y)) > 24)
                    mask.setPixelAt (x, y, juce::Colours::white);
        return mask;
    }

    // The mask starts transparent and only text pixels are set, so alpha alone tells them apart.
    bool isMarked (juce::Colour c) { return c.getAlpha() > 0; }

    // Bounds of the value text in device pixels, empty when no text is drawn; the tests use that
    // emptiness as their sign for hidden text.
    juce::Rectangle<int> textInk (StyledKnob& styled, const juce::Image& shown, float scale)
    {
        return GuiTest::boundsWhere (textMask (styled, shown, scale), isMarked);
    }

    /** Point on a circle at a knob angle (radians clockwise from 12 o'clock). */
    juce::Point<int> onCircle (float cx, float cy, float radius, float angle, float scale)
    {
        // Cosine is subtracted because y grows downwards. For centre 77, radius 54.04, angle 2 pi
        // and scale 2 this gives x = 154 and y = floor (45.93) = 45.
        return { (int) std::floor ((cx + radius * std::sin (angle)) * scale), (int) std::floor ((cy - radius * std::cos (angle)) * scale) };
    }

    // Searches a square of 2 * reach + 1 pixels a side, so a small rounding error in the position
    // does not miss a thin arc. Red stands for brightness because it is the accent's strongest
    // channel. Pixels outside the image are skipped, and with none inside the result is 0.
    int brightestAround (const juce::Image& image, juce::Point<int> p, int reach)
    {
        int best = 0;
        for (int y = p.y - reach; y <= p.y + reach; ++y)
            for (int x = p.x - reach; x <= p.x + reach; ++x)
                if (image.getBounds().contains (x, y))
                    best = juce::jmax (best, (int) image.getPixelAt (x, y).getRed());
        return best;
    }

    // In radians, 230 and 260 degrees: the scale runs clockwise from 230 to 490 degrees, which is
    // 130 degrees past the top, so its middle is at 360, straight up.
    constexpr float scaleStart = 4.0142574f, scaleSpan = 4.537856f;

    struct RatioCase
    {
        int size;
        float scale;
    };

    std::ostream& operator<< (std::ostream& out, const RatioCase& c) { return out << c.size << " x" << c.scale; }

    class RatioKnobAt25 : public ::testing::TestWithParam<RatioCase> {};

    // What the user sees on the ratio knob turned fully up with the mouse over it: the
    // accent arc over the whole scale and "∞ : 1" in the middle.
    TEST_P (RatioKnobAt25, HoveredShowsInfinityToOne)
    {
        const auto [size, scale] = GetParam();
        StyledKnob styled ("ratio", size);
        styled.knob.setValue (25.0, juce::dontSendNotification);

        // This must come before hover(), which cannot be undone on this knob.
        const auto idle = styled.render (scale, "knob-ratio-25-" + juce::String (size) + "-x" + juce::String (scale, 0));
        EXPECT_TRUE (textInk (styled, idle, scale).isEmpty()) << "no text without the mouse";

        styled.hover();
        const auto image = styled.render (scale, "knob-ratio-25-hover-" + juce::String (size) + "-x" + juce::String (scale, 0));

        const auto mask = textMask (styled, image, scale);
        const auto ink = GuiTest::boundsWhere (mask, isMarked);
        ASSERT_FALSE (ink.isEmpty());
        const float w = (float) size;
        // Has to match the height and letter spacing the knob draws with, as the expected width is
        // measured from it.
        const auto font = fontFromTypeface (VelmorTypefaces::getSharedRegular()).withHeight (0.111f * w).withExtraKerningFactor (0.04f);
        const auto text = juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x9e : 1"));
        const float expectedWidth = font.getStringWidthFloat (text) * scale;

        EXPECT_NEAR (ink.getCentreX(), 0.5f * w * scale, 3.0f * scale);
        // The vertical tolerance is wider, about 7.3 units on a 122 knob, because ink bounds
        // depend on the glyphs' shapes and not on the line's box.
        EXPECT_NEAR (ink.getCentreY(), 0.5f * w * scale, 0.06f * w * scale);
        EXPECT_NEAR ((float) ink.getWidth(), expectedWidth, 0.15f * expectedWidth);
        EXPECT_LT ((float) ink.getHeight(), 0.111f * w * scale);

        // The first glyph is the infinity sign: wider than tall, unlike a digit or the
        // missing-glyph box.
        const auto glyphImage = mask.getClippedImage (ink);
        // Looks for the first column without ink, which ends the first glyph. Zero means not found
        // yet: the image is clipped to the ink, so column 0 holds some and cannot be a gap.
        int firstGap = 0;
        for (int x = 0; x < glyphImage.getWidth() && firstGap == 0; ++x)
        {
            bool any = false;
            for (int y = 0; y < glyphImage.getHeight(); ++y)
                any = any || isMarked (glyphImage.getPixelAt (x, y));
            if (! any && x > 0)
                firstGap = x;
        }
        ASSERT_GT (firstGap, 0);
        const auto firstGlyph = GuiTest::boundsWhere (glyphImage.getClippedImage ({ 0, 0, firstGap, glyphImage.getHeight() }), isMarked);
        // Integer arithmetic: a glyph 5 pixels high gives 7, so it must be at least 8 wide.
        EXPECT_GT (firstGlyph.getWidth(), firstGlyph.getHeight() * 3 / 2);

        // The value arc covers the whole scale: bright accent near both ends of the track.
        const float cx = w / 2.0f, trackRadius = 0.37288138f * w - 0.022f * w;
        // The samples lie 0.3 radians, about 17 degrees, inside each end, clear of the arc's tips.
        // The limit 0x38 is above the background's red of 0x1e.
        for (const float angle : { scaleStart + 0.3f, scaleStart + scaleSpan - 0.3f })
            EXPECT_GT (brightestAround (image, onCircle (cx, cx, trackRadius, angle, scale), (int) scale), 0x38) << angle;
    }

    INSTANTIATE_TEST_SUITE_P (Sizes, RatioKnobAt25, ::testing::Values (
        RatioCase { 122, 1.0f }, RatioCase { 122, 2.0f }, RatioCase { 154, 1.0f }, RatioCase { 154, 2.0f }));

    TEST (KnobLook, TheValueArcEndsAtTheValue)
    {
        StyledKnob styled ("%", 154, 0.0, 100.0);
        styled.knob.setValue (50.0, juce::dontSendNotification);
        const float scale = 2.0f;
        const auto image = styled.render (scale, "knob-percent-50-154-x2");

        // Half way is the top of the scale (360 degrees); the arc ends there.
        const float cx = 77.0f, trackRadius = 0.37288138f * 154.0f - 0.022f * 154.0f;
        // 0.12 radians on a radius of 54 is about 6.5 units, or 13 device pixels at scale 2, so
        // the 3 by 3 pixel samples cannot reach across the arc's end.
        const int before = brightestAround (image, onCircle (cx, cx, trackRadius, 2.0f * juce::MathConstants<float>::pi - 0.12f, scale), 1);
        const int after = brightestAround (image, onCircle (cx, cx, trackRadius, 2.0f * juce::MathConstants<float>::pi + 0.12f, scale), 1);
        EXPECT_GT (before, 0xa0);
        EXPECT_LT (after, 0x40);
    }

    TEST (KnobLook, DisplayModesDecideWhenTheTextShows)
    {
        struct Case { int mode; bool hover, press, shows; };
        // Mode 0 shows the text on hover or press, mode 1 shows it without either, and mode 2
        // hides it even when both apply.
        const Case cases[] = {
            { 0, false, false, false }, { 0, true, false, true }, { 0, false, true, true },
            { 1, false, false, true },  { 2, true, false, false }, { 2, true, true, false },
        };

        for (const auto& c : cases)
        {
            // A new knob for each case, since hover and press would otherwise carry over into the
            // next.
            StyledKnob styled ("dB", 122, -24.0, 24.0);
            styled.knob.setValue (-6.0, juce::dontSendNotification);
            styled.knob.setValueDisplayMode (c.mode);
            if (c.hover)
                styled.hover();
            if (c.press)
                styled.press();

            EXPECT_EQ (! textInk (styled, styled.render (1.0f), 1.0f).isEmpty(), c.shows) << c.mode << c.hover << c.press;
        }
    }

    // The gain knob with AutoGain learning +30 dB on its +-24 dB scale: the neutral ring
    // runs from 0 dB (the top) to the +24 dB end; hovering shows the AutoGain text, a
    // press shows the knob's own value.
    TEST (KnobLook, AutoGainRingBeyondTheRangeShowsItsOwnText)
    {
        StyledKnob styled ("dB", 154, -24.0, 24.0);
        styled.knob.setIndicatorCentered (true);
        styled.knob.setValue (0.0, juce::dontSendNotification);
        // Drawn before the ring is set, as the reference for the same spots later.
        const auto plain = styled.render (2.0f);

        styled.knob.setAutoGainRing (30.0f, true);
        const auto ring = styled.render (2.0f, "knob-gain-autogain-30-154-x2");

        const float cx = 77.0f, trackRadius = 0.37288138f * 154.0f - 0.022f * 154.0f;
        // Both spots are 1.2 radians, about 69 degrees, from the top and so well within the 130
        // degrees of each half. The first lies on the ring's side, the second mirrors it on the
        // negative side, where nothing may change.
        const auto onRing = onCircle (cx, cx, trackRadius, 2.0f * juce::MathConstants<float>::pi + 1.2f, 2.0f);
        const auto offRing = onCircle (cx, cx, trackRadius, 2.0f * juce::MathConstants<float>::pi - 1.2f, 2.0f);
        EXPECT_GT (brightestAround (ring, onRing, 1), brightestAround (plain, onRing, 1) + 20);
        EXPECT_EQ (brightestAround (ring, offRing, 1), brightestAround (plain, offRing, 1));

        styled.hover();
        const auto hovered = styled.render (2.0f, "knob-gain-autogain-30-hover-154-x2");
        // Pressed while still hovered, so this also checks that the press takes precedence over
        // the AutoGain text.
        styled.press();
        const auto pressed = styled.render (2.0f, "knob-gain-autogain-30-pressed-154-x2");

        // The knob is already pressed here, so the bare picture is too; that works as long as
        // hovering and pressing differ by little more than the text.
        const auto autoGainWidth = textInk (styled, hovered, 2.0f).getWidth();
        const auto ownWidth = textInk (styled, pressed, 2.0f).getWidth();
        const auto font = fontFromTypeface (VelmorTypefaces::getSharedRegular()).withHeight (0.111f * 154.0f).withExtraKerningFactor (0.04f);
        EXPECT_NEAR (autoGainWidth, font.getStringWidthFloat ("A +30.0 dB") * 2.0f, 0.15f * font.getStringWidthFloat ("A +30.0 dB") * 2.0f);
        // The formatted text begins with a space, which leaves no ink, so the width is compared
        // with the text without it. The shorter text gets a wider relative tolerance.
        EXPECT_NEAR (ownWidth, font.getStringWidthFloat ("0 dB") * 2.0f, 0.2f * font.getStringWidthFloat ("0 dB") * 2.0f);
    }

    TEST (KnobLook, ATinyAutoGainValueDrawsNoRing)
    {
        StyledKnob styled ("dB", 122, -24.0, 24.0);
        styled.knob.setValue (0.0, juce::dontSendNotification);
        const auto plain = styled.render (1.0f);

        auto& look = styled.knob.getKnobLookAndFeel();
        // The ring is switched on in the look itself, so only the small value can keep it from
        // being drawn. 0.04 would read 0.0 at one decimal.
        look.autoGainRingVisible = true;
        look.autoGainRingDb = 0.04f;
        EXPECT_EQ (GuiTest::maxDifference (plain, styled.render (1.0f)), 0);
    }

    TEST (KnobLook, TheRimLightLiesOnTheUpperHalfOnly)
    {
        StyledKnob styled ("%", 122, 0.0, 100.0);
        // The picture is not needed; painting is what fills the cached rim read below, at two
        // device pixels per unit.
        styled.render (2.0f);
        const auto& rim = styled.knob.getKnobLookAndFeel().cachedRim;
        ASSERT_TRUE (rim.isValid());

        const float diameter = 122.0f - 0.372f * 122.0f;
        const float bodyTop = 61.0f - (0.33898306f * 122.0f - 0.02f * 122.0f);
        // Rounded up to the first row that lies wholly below the centre: 22.08 + 38.31 = 60.39
        // units, or 120.78 device pixels, gives row 121. The row holding the centre line may still
        // have some light.
        const int centreRow = (int) std::ceil ((bodyTop + diameter / 2.0f) * 2.0f);
        int peak = 0, belowCentre = 0;
        for (int y = 0; y < rim.getHeight(); ++y)
            for (int x = 0; x < rim.getWidth(); ++x)
            {
                const int alpha = rim.getPixelAt (x, y).getAlpha();
                peak = juce::jmax (peak, alpha);
                belowCentre += (y >= centreRow && alpha > 0) ? 1 : 0;
            }

        // A fully covered pixel at the top would reach alpha 0.25; this ring is 0.45 units
        // (0.9 device pixels) thick, so the best pixel is 0.9 covered.
        const float thickness = juce::jmax (juce::jlimit (0.45f, 0.75f, 0.0035f * 122.0f), 0.6f / 2.0f) * 2.0f;
        EXPECT_EQ (belowCentre, 0);
        EXPECT_NEAR (peak, 255.0f * 0.25f * juce::jmin (thickness, 1.0f), 3.0f);
    }

    // The number in the open value editor is written in the accent, selected as it opens
    // and as typed: no pixel of it is the framework's white.
    TEST (KnobLook, TheValueEditorWritesItsNumberInTheAccent)
    {
        StyledKnob styled ("dB", 122, 0.0, 60.0);
        styled.knob.setValue (18.0, juce::dontSendNotification);
        // With the knob's own text off, whatever differs from the bare picture comes from the
        // editor.
        styled.knob.setValueDisplayMode (2);
        const auto bare = styled.render (2.0f);
        auto& editor = styled.openValueEditor();
        // A caret would be counted as ink.
        editor.setCaretVisible (false);

        const auto inkOf = [&] (const juce::Image& image, auto test)
        {
            int count = 0;
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    if (GuiTest::channelDistance (image.getPixelAt (x, y), bare.getPixelAt (x, y)) > 60 && test (image.getPixelAt (x, y)))
                        ++count;
            return count;
        };
        // The accent passes with red 212 and green 167 against blue 59. The neutral test catches
        // white and light greys, while the dark background fails it with a red of 30.
        const auto accentLike = [] (juce::Colour c) { return c.getRed() > c.getBlue() + 60 && c.getGreen() > c.getBlue() + 30; };
        const auto neutral = [] (juce::Colour c) { return std::abs (c.getRed() - c.getBlue()) < 40 && c.getRed() > 120; };

        for (const auto* step : { "selected", "typed" })
        {
            // Inserting replaces the selected number, so the second picture shows text without a
            // selection. The order of the steps matters: typing first would leave nothing
            // selected.
            if (juce::String (step) == "typed")
                editor.insertTextAtCaret ("-24");

            const auto image = styled.render (2.0f, juce::String ("knob-value-editor-") + step);
            EXPECT_GT (inkOf (image, accentLike), 150) << step;
            EXPECT_EQ (inkOf (image, neutral), 0) << step;
        }
    }

    // While the value editor is open, the knob's own value text is not drawn under it,
    // whether it shows always or because the pointer is over the knob.
    TEST (KnobLook, NoValueTextRunsUnderTheOpenValueEditor)
    {
        // With the mouse over the knob, both modes would draw the text if no editor were open.
        for (const int mode : { 0, 1 })
        {
            StyledKnob styled ("dB", 122, 0.0, 60.0);
            styled.knob.setValue (18.0, juce::dontSendNotification);
            styled.knob.setValueDisplayMode (mode);
            styled.hover();
            auto& editor = styled.openValueEditor();
            editor.setCaretVisible (false);
            // Emptied so that any text left in the picture is the knob's own. The editor is also
            // open in the bare picture, so its frame cancels out.
            editor.setText ({}, false);

            const auto shown = styled.render (2.0f, "knob-value-editor-empty-mode" + juce::String (mode));
            EXPECT_TRUE (textInk (styled, shown, 2.0f).isEmpty()) << "mode " << mode;
        }
    }

    // A 20-pixel knob, where 0.095 w and 0.1 w fall below 3 and 0.105 w and 0.025 w
    // below 2: its shadows keep radius 3 with offsets 2 (dark, below) and -2 (light,
    // above), times the display scale, and the cached picture is exactly those two
    // shadows of the body disc, dark under the knob.
    TEST (KnobLook, SmallKnobsKeepTheirMinimumShadow)
    {
        struct Expected
        {
            float scale;
            int darkRadius, darkOffset, lightRadius, lightOffset;
        };

        StyledKnob styled ("%", 20, 0.0, 100.0);
        styled.knob.setValue (30.0, juce::dontSendNotification);
        // A reference, so each pass reads the images that its own render left in the cache.
        const auto& look = styled.knob.getKnobLookAndFeel();

        for (const auto e : { Expected { 1.0f, 3, 2, 3, -2 }, Expected { 2.0f, 6, 4, 6, -4 } })
        {
            const auto image = styled.render (e.scale, "knob-20-x" + juce::String (e.scale, 0));
            ASSERT_EQ (image.getWidth(), juce::roundToInt (20 * e.scale));

            const auto dark = Look::getDarkShadow (20, e.scale);
            const auto light = Look::getLightShadow (20, e.scale);
            EXPECT_EQ (dark.radius, e.darkRadius);
            EXPECT_EQ (dark.offset, e.darkOffset);
            EXPECT_EQ (light.radius, e.lightRadius);
            EXPECT_EQ (light.offset, e.lightOffset);

            // The body disc: radius 20 / 2.95 - 0.4, diameter 20 - 7.44, at the centre.
            const float radius = 20.0f / 2.95f - 0.4f, diameter = 20.0f - 0.372f * 20.0f;
            juce::Path disc;
            disc.addEllipse (juce::Rectangle<float> (10.0f - radius, 10.0f - radius, diameter, diameter)
                                 .transformedBy (juce::AffineTransform::scale (e.scale)));
            const auto& cached = look.cachedSoftShadows;
            ASSERT_EQ (cached.getWidth(), juce::roundToInt (20 * e.scale));

            juce::Image expected (juce::Image::ARGB, cached.getWidth(), cached.getHeight(), true, juce::SoftwareImageType());
            {
                juce::Graphics g (expected);
                // The casts choose the overload that takes alpha as 0 to 255; a float would mean a
                // fraction of 1. The dark shadow goes first and the light one over it, and
                // swapping them would change the pixels where they overlap.
                juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 107), e.darkRadius, { 0, e.darkOffset }).drawForPath (g, disc);
                juce::DropShadow (juce::Colours::white.withAlpha ((juce::uint8) 17), e.lightRadius, { 0, e.lightOffset }).drawForPath (g, disc);
            }
            EXPECT_LE (GuiTest::maxDifference (cached, expected), 1) << "x" << e.scale;

            // Below the body, the dark shadow shows on the picture.
            const auto below = juce::roundToInt ((10.0f - radius + diameter) * e.scale) + e.darkOffset / 2;
            EXPECT_LT (image.getPixelAt (image.getWidth() / 2, below).getBrightness(), editorBackground.getBrightness() - 0.02f)
                << "x" << e.scale;
        }
    }

    // Painting again at the same size and scale takes every image from its cache, whatever
    // the value and the AutoGain arc do; size and display scale rebuild them.
    TEST (KnobLook, CachesRebuildOnlyWhenSizeScaleOrColoursChange)
    {
        StyledKnob styled ("dB", 122, -24.0, 24.0);
        auto& look = styled.knob.getKnobLookAndFeel();
        struct Builds { int shadows, rim, body, grain; };
        // Reads the counters afresh at each call. They add up over the whole test, so a render
        // added between steps can shift every later expectation.
        const auto builds = [&look] { return Builds { look.shadowBuilds, look.rimBuilds, look.bodySurface.builds, look.knobGrain.builds }; };
        const auto expect = [&builds] (Builds e, const char* step)
        {
            const auto b = builds();
            EXPECT_EQ (b.shadows, e.shadows) << step;
            EXPECT_EQ (b.rim, e.rim) << step;
            EXPECT_EQ (b.body, e.body) << step;
            EXPECT_EQ (b.grain, e.grain) << step;
        };

        for (int i = 0; i < 10; ++i)
        {
            // The values run from -24 to 19.2 while the ring is shown on even steps only, so ten
            // different pictures share one build of each image.
            styled.knob.setValue (-24.0 + 4.8 * i, juce::dontSendNotification);
            styled.knob.setAutoGainRing ((float) i, i % 2 == 0);
            styled.render (2.0f);
        }
        expect ({ 1, 1, 1, 1 }, "values and the AutoGain arc");

        // These colours are used outside the cached images, so changing them may not cost a
        // rebuild.
        styled.knob.setHighlightColour (juce::Colours::red);
        styled.knob.setTextColour (juce::Colours::white);
        styled.render (2.0f);
        expect ({ 1, 1, 1, 1 }, "accent and text colours");

        // One step of blue is enough to rebuild the body surface, but too little to need another
        // grain tile.
        styled.knob.setBackgroundColour (juce::Colour (0xff1e1f23));
        styled.render (2.0f);
        expect ({ 1, 1, 2, 1 }, "a background of the same grain key");

        styled.knob.setBackgroundColour (juce::Colour (0xff606060));
        // Rendered twice although the counts rise by one: the second paint has to come from the
        // cache.
        styled.render (2.0f);
        styled.render (2.0f);
        expect ({ 1, 1, 3, 2 }, "a lighter background");

        // All four images are made in device pixels, so a new display scale rebuilds each of them
        // once.
        styled.render (1.0f);
        expect ({ 2, 2, 4, 3 }, "display scale");

        styled.knob.setSize (154, 154);
        styled.render (1.0f);
        styled.render (1.0f);
        expect ({ 3, 3, 5, 3 }, "size (the grain tile does not depend on it)");
    }
}
