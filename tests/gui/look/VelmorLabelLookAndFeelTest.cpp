/*
 * Renders a single label through the look-and-feel and judges it by its pixels: how far the ink
 * reaches and how opaque it is. Each test builds its own LabelFixture, changes a property, the
 * size or the enabled state of the label, and renders it again to see the effect.
 */
#include "gui/look/VelmorLabelLookAndFeel.h"
#include "gui/look/VelmorTypefaces.h"

#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    struct LabelFixture
    {
        // Declared before the label and so destroyed after it, as the label keeps a pointer to it.
        VelmorLabelLookAndFeel look;
        juce::Label label { {}, "SATURATION" };

        LabelFixture()
        {
            label.setLookAndFeel (&look);
            label.setFont (juce::Font (VelmorTypefaces::getSharedRegular()).withHeight (20.0f));
            label.setColour (juce::Label::textColourId, juce::Colour (0xffcec9b3));
            label.setJustificationType (juce::Justification::centredLeft);
            // Without a border the text starts at the left edge and may use the full width.
            label.setBorderSize ({});
            label.setBounds (0, 0, 400, 30);
        }

        ~LabelFixture() { label.setLookAndFeel (nullptr); }

        juce::Rectangle<int> ink (float scale = 1.0f)
        {
            // The component is rendered without a background, so alpha alone tells ink from empty
            // area.
            return GuiTest::boundsWhere (GuiTest::renderComponent (label, scale),
                                         [] (juce::Colour p) { return p.getAlpha() > 60; });
        }
    };
}

TEST (VelmorLabelLookAndFeel, LettersAreSpacedByThePropertyOrAtLeastTheDefault)
{
    LabelFixture f;
    const auto withoutProperty = f.ink().getWidth();

    f.label.getProperties().set (VelmorLabelLookAndFeel::trackingProperty, 0.0);
    // Zero tracking leaves the bare glyph widths, the baseline that both differences below are
    // taken from.
    const auto none = f.ink().getWidth();

    f.label.getProperties().set (VelmorLabelLookAndFeel::trackingProperty, 0.3);
    const auto wide = f.ink().getWidth();

    // Ten letters: nine (or ten) gaps of 0.105 x 20 and 0.3 x 20 pixels.
    EXPECT_NEAR (withoutProperty - none, 0.105 * 20.0 * 9.5, 12.0);
    // 9.5 lies midway between nine and ten gaps: 57 pixels expected here, give or take 12.
    EXPECT_NEAR (wide - none, 0.3 * 20.0 * 9.5, 12.0);
    GuiTest::writePng (GuiTest::renderComponent (f.label, 2.0f, juce::Colour (0xff1e1f22)), "label-tracked-x2");
}

TEST (VelmorLabelLookAndFeel, ASingleLineShrinksIntoANarrowLabel)
{
    LabelFixture f;
    f.label.setSize (60, 30);
    const auto ink = f.ink();
    EXPECT_LE (ink.getRight(), 60);
    EXPECT_GT (ink.getWidth(), 40);
    EXPECT_LT (ink.getHeight(), 14) << "the font shrank with the text";
}

TEST (VelmorLabelLookAndFeel, ADisabledLabelIsDrawnAtHalfAlpha)
{
    LabelFixture f;
    // Renders anew on each call, so it reports the label's state at that moment.
    const auto strongest = [&f]
    {
        const auto image = GuiTest::renderComponent (f.label, 1.0f);
        int best = 0;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                best = juce::jmax (best, (int) image.getPixelAt (x, y).getAlpha());

        return best;
    };

    EXPECT_EQ (strongest(), 255);
    f.label.setEnabled (false);
    // Half of 255 is 127.5; the tolerance of 2 covers rounding.
    EXPECT_NEAR (strongest(), 128, 2);
}
