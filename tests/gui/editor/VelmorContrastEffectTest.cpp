/*
 * Checks a contrast filter from its lookup table up to its use on a component. The table tests set
 * a contrast and read the 256-step mapping back; the pixel test then uses that same table to work
 * out what mapPixels must leave in each image format. The last test installs the effect on a
 * parent component and compares the rendered colours with the table again, at two scales.
 */
#include "gui/editor/VelmorContrastEffect.h"

#include "gui/EditorPalette.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    // Each entry is 128 + (v - 128) * applied, rounded and held within 0 to 255. For 64 at
    // contrast 1.4 that is 128 - 89.6 = 38.4, so 38. The value 128 maps to itself at any contrast.
    struct TableCase
    {
        float requested, applied;
        int at0, at64, at128, at255;
    };

    std::ostream& operator<< (std::ostream& os, const TableCase& c) { return os << "contrast " << c.requested; }

    struct ContrastTable : ::testing::TestWithParam<TableCase> {};

    // A linear stretch about 128, rounded and clamped; requests outside 0.6..1.4 are clamped.
    TEST_P (ContrastTable, StretchesAboutMidGrey)
    {
        const auto c = GetParam();
        VelmorContrastEffect effect;
        effect.setContrast (c.requested);
        EXPECT_FLOAT_EQ (effect.getContrast(), c.applied);

        const auto& table = effect.getTable();
        EXPECT_EQ (table[0], c.at0);
        EXPECT_EQ (table[64], c.at64);
        EXPECT_EQ (table[128], c.at128);
        EXPECT_EQ (table[255], c.at255);

        // Neighbours may be equal, since clamping flattens the ends at high contrast and rounding
        // merges steps at low contrast, but a brighter input must never come out darker.
        for (size_t i = 1; i < table.size(); ++i)
            ASSERT_GE (table[i], table[i - 1]) << "monotonic at " << i;
    }

    INSTANTIATE_TEST_SUITE_P (VelmorContrastEffect, ContrastTable,
                              ::testing::Values (TableCase { 1.0f, 1.0f, 0, 64, 128, 255 },
                                                 TableCase { 1.4f, 1.4f, 0, 38, 128, 255 },      // -51.2 and 305.8 clamped
                                                 TableCase { 2.0f, 1.4f, 0, 38, 128, 255 },
                                                 TableCase { 0.6f, 0.6f, 51, 90, 128, 204 },     // 51.2, 89.6, 204.2
                                                 TableCase { 0.5f, 0.6f, 51, 90, 128, 204 },
                                                 TableCase { 0.96f, 0.96f, 5, 67, 128, 250 }));  // 5.12, 66.56, 249.92

    TEST (VelmorContrastEffect, KeepsItsTableForChangesBelowOneTenThousandth)
    {
        VelmorContrastEffect effect;
        effect.setContrast (1.2f);
        // A copy, not a reference; with a reference the later comparison would hold the table
        // against itself and always pass.
        const auto before = effect.getTable();
        effect.setContrast (1.20005f);
        EXPECT_FLOAT_EQ (effect.getContrast(), 1.2f);
        EXPECT_EQ (effect.getTable(), before);

        // The change is measured against the 1.2 still in force, and 0.0002 is large enough to be
        // taken over.
        effect.setContrast (1.2002f);
        EXPECT_FLOAT_EQ (effect.getContrast(), 1.2002f);
    }

    // A small image of one colour, held in memory by the software image type so that its pixels
    // can be read and written directly.
    juce::Image imageOf (juce::Image::PixelFormat format, juce::Colour colour)
    {
        juce::Image image (format, 3, 2, true, juce::SoftwareImageType());
        image.clear (image.getBounds(), colour);
        return image;
    }

    // RGB pixels map channel by channel; premultiplied ARGB pixels keep their alpha and
    // stretch only their colour; transparent pixels stay as they are.
    TEST (VelmorContrastEffect, MapsColourChannelsAndKeepsAlpha)
    {
        VelmorContrastEffect effect;
        effect.setContrast (1.4f);
        const auto& t = effect.getTable();

        auto rgb = imageOf (juce::Image::RGB, juce::Colour (200, 100, 30));
        effect.mapPixels (rgb);
        // The last pixel of the second row shows that the mapping reaches beyond the first row. At
        // contrast 1.4 the colour (200, 100, 30) becomes (229, 89, 0).
        EXPECT_EQ (rgb.getPixelAt (2, 1), juce::Colour (t[200], t[100], t[30]));

        auto opaque = imageOf (juce::Image::ARGB, juce::Colour (200, 100, 30));
        effect.mapPixels (opaque);
        EXPECT_EQ (opaque.getPixelAt (0, 0), juce::Colour (t[200], t[100], t[30]));

        // Half transparent: stored premultiplied (100, 50, 15) at alpha 128.
        auto half = imageOf (juce::Image::ARGB, juce::Colour ((juce::uint8) 200, 100, 30, (juce::uint8) 128));
        // Read before the mapping, which overwrites the image in place. getPixelARGB gives the
        // premultiplied form, the one the expected values are worked out in.
        const auto stored = half.getPixelAt (1, 1).getPixelARGB();
        effect.mapPixels (half);
        const auto mapped = half.getPixelAt (1, 1).getPixelARGB();
        EXPECT_EQ (mapped.getAlpha(), 128);

        // Undoes the premultiplication, looks up the straight colour and multiplies the alpha back
        // in. An input of 100 gives 100 * 255 / 128 = 199, the table makes that 227, and (227 *
        // 128 + 127) >> 8 is 113. Looking up 100 directly would darken a channel that has to get
        // brighter.
        const auto expected = [&] (juce::uint8 premultiplied)
        {
            const auto straight = juce::jmin ((int) premultiplied * 255 / 128, 255);
            return ((int) t[(size_t) straight] * 128 + 127) >> 8;
        };
        EXPECT_EQ (mapped.getRed(), expected (stored.getRed()));
        EXPECT_EQ (mapped.getGreen(), expected (stored.getGreen()));
        EXPECT_EQ (mapped.getBlue(), expected (stored.getBlue()));
        EXPECT_GT (mapped.getRed(), stored.getRed()) << "bright channel brighter";
        EXPECT_LT (mapped.getBlue(), stored.getBlue()) << "dark channel darker";

        // At alpha 0 there is no straight colour to recover, and dividing by the alpha would be a
        // division by zero.
        auto clear = imageOf (juce::Image::ARGB, juce::Colours::transparentBlack);
        effect.mapPixels (clear);
        EXPECT_EQ (clear.getPixelAt (0, 0).getARGB(), 0u);

        auto single = imageOf (juce::Image::SingleChannel, juce::Colours::white.withAlpha ((juce::uint8) 40));
        effect.mapPixels (single);
        EXPECT_EQ (single.getPixelAt (0, 0).getAlpha(), 40) << "other formats untouched";
    }

    // Installed on a component, the effect filters what the component and its children
    // paint and draws the result with the component's opacity.
    TEST (VelmorContrastEffect, FiltersAComponentAndItsChildren)
    {
        struct Swatch : juce::Component
        {
            juce::Colour colour;
            explicit Swatch (juce::Colour c) : colour (c) { setOpaque (true); }
            void paint (juce::Graphics& g) override { g.fillAll (colour); }
        };

        // The child covers the right half of the parent, so a sample at logical x 30 shows the
        // child and one near the left edge shows the parent.
        Swatch parent (editorBackground), child (editorText);
        parent.setSize (40, 20);
        parent.addAndMakeVisible (child);
        child.setBounds (20, 0, 20, 20);

        VelmorContrastEffect effect;
        effect.setContrast (1.3f);
        // The component keeps only the pointer and does not own the effect.
        parent.setComponentEffect (&effect);

        for (const auto scale : { 1.0f, 2.0f })
        {
            const auto image = GuiTest::renderComponent (parent, scale);
            GuiTest::writePng (image, "contrast-effect-x" + juce::String (scale, 0));
            const auto& t = effect.getTable();
            const auto stretched = [&t] (juce::Colour c) { return juce::Colour (t[c.getRed()], t[c.getGreen()], t[c.getBlue()]); };
            EXPECT_LE (GuiTest::channelDistance (image.getPixelAt (2, 2), stretched (editorBackground)), 1) << scale;
            EXPECT_LE (GuiTest::channelDistance (image.getPixelAt ((int) (30 * scale), 2), stretched (editorText)), 1) << scale;
        }

        // The effect is declared after the parent and so destroyed before it; clearing the pointer
        // keeps the parent from holding a dangling one.
        parent.setComponentEffect (nullptr);
    }
}
