#include "gui/editor/ShadedContrastMapping.h"

#include "gui/editor/VelmorContrastEffect.h"
#include "gui/look/DitheredShade.h"
#include "support/GuiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    /** An RGB picture with every channel value in it, in no order. */
    juce::Image noisePicture (int width, int height)
    {
        juce::Image picture (juce::Image::RGB, width, height, false, juce::SoftwareImageType());
        juce::Random random (2929);

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                picture.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt() | 0xff000000u));

        return picture;
    }

    struct MappingCase
    {
        const char* name;
        float scale;
        juce::Colour tint;
        float contrast;
        juce::Rectangle<int> piece;   ///< the device pixels mapped (the rest of the picture stays)
        juce::Rectangle<int> shadeArea { 0, 37, 150, 43 };   ///< logical
        float strength = 0.2f;        ///< of the shade; the editor's is 0.045, which leaves rows clear
        bool withTile = true;         ///< false: no shade, the tint and the contrast only
    };

    class ShadedContrastMappingCase : public ::testing::TestWithParam<MappingCase> {};
}

// Mapped in one pass, a picture comes out byte for byte as the framework paints the tiled
// shade over the lower area and the tint over everything, and then the contrast filter
// maps it; pixels outside the mapped piece are not touched.
TEST_P (ShadedContrastMappingCase, GivesTheBytesOfPaintingTheLayersAndFiltering)
{
    const auto c = GetParam();
    constexpr int width = 150, height = 90;
    const auto k = (int) c.scale;
    const auto original = noisePicture (width * k, height * k);

    VelmorContrastEffect effect;
    effect.setContrast (c.contrast);
    ShadeCache shadeCache;

    // The framework's way, in logical units at the scale.
    auto painted = original.createCopy();
    {
        juce::Graphics g (painted);
        g.reduceClipRegion (c.piece);
        g.addTransform (juce::AffineTransform::scale (c.scale));

        if (c.withTile)
            drawDitheredShade (shadeCache, g, c.shadeArea.toFloat(), 60.0f, c.strength, 1.0f);

        if (c.tint.getARGB() != 0)
            g.fillAll (c.tint);
    }
    {
        auto piece = painted.getClippedImage (c.piece);
        effect.mapPixels (piece);
    }

    ShadedContrastMapping mapping;
    mapping.prepare (c.withTile ? ditheredShadeImage (shadeCache, c.scale, 60.0f, c.strength) : juce::Image(),
                     c.shadeArea * k, c.tint, effect.getTable());
    auto mapped = original.createCopy();
    {
        const juce::Image::BitmapData pixels (mapped, c.piece.getX(), c.piece.getY(), c.piece.getWidth(), c.piece.getHeight(),
                                              juce::Image::BitmapData::readWrite);
        mapping.map (pixels, c.piece.getPosition());
    }

    EXPECT_EQ (GuiTest::maxDifference (mapped, painted), 0);
    EXPECT_NE (GuiTest::maxDifference (mapped, original), 0);
}

INSTANTIATE_TEST_SUITE_P (
    ShadedContrastMapping, ShadedContrastMappingCase,
    ::testing::Values (MappingCase { "WhiteTint", 1.0f, juce::Colours::white.withAlpha ((juce::uint8) 4), 0.96f, { 0, 0, 150, 90 } },
                       MappingCase { "BlackTint", 1.0f, juce::Colours::black.withAlpha ((juce::uint8) 51), 1.3f, { 0, 0, 150, 90 } },
                       MappingCase { "NoTint", 1.0f, {}, 0.7f, { 0, 0, 150, 90 } },
                       MappingCase { "PieceAcrossTheShadeTop", 1.0f, juce::Colours::white.withAlpha ((juce::uint8) 23), 1.2f,
                                     { 70, 30, 77, 20 } },
                       MappingCase { "PieceAboveTheShade", 1.0f, juce::Colours::white.withAlpha ((juce::uint8) 9), 1.2f,
                                     { 3, 2, 40, 20 } },
                       MappingCase { "DoubleScale", 2.0f, juce::Colours::white.withAlpha ((juce::uint8) 4), 0.96f,
                                     { 0, 0, 300, 180 } },
                       MappingCase { "DoubleScalePiece", 2.0f, juce::Colours::black.withAlpha ((juce::uint8) 30), 1.1f,
                                     { 131, 65, 101, 97 } },
                       // Odd widths and origins, the shade's area inside the picture on both
                       // sides, so rows are mapped in three stretches and the tile's columns
                       // wrap in the middle of a row.
                       MappingCase { "OddStripOverBothShadeEnds", 1.0f, juce::Colours::white.withAlpha ((juce::uint8) 4), 0.96f,
                                     { 5, 31, 141, 57 }, { 23, 35, 101, 50 } },
                       MappingCase { "OddStripInsideTheShade", 1.0f, juce::Colours::white.withAlpha ((juce::uint8) 9), 1.2f,
                                     { 29, 40, 93, 7 }, { 23, 35, 101, 50 } },
                       MappingCase { "OddStripOverTheShadeEndDoubleScale", 2.0f, juce::Colours::black.withAlpha ((juce::uint8) 30),
                                     0.96f, { 181, 75, 97, 89 }, { 23, 35, 101, 50 } },
                       MappingCase { "FaintShadeWithClearRows", 1.0f, juce::Colours::white.withAlpha ((juce::uint8) 4), 0.96f,
                                     { 3, 30, 147, 59 }, { 0, 37, 150, 53 }, 0.045f },
                       MappingCase { "FaintShadeWithClearRowsDoubleScale", 2.0f, {}, 1.2f, { 7, 61, 285, 117 },
                                     { 0, 37, 150, 53 }, 0.045f },
                       MappingCase { "NoShadeTile", 1.0f, juce::Colours::white.withAlpha ((juce::uint8) 4), 0.96f,
                                     { 11, 13, 121, 71 }, { 0, 37, 150, 43 }, 0.2f, false }),
    [] (const ::testing::TestParamInfo<MappingCase>& p) { return std::string (p.param.name); });

// The tables follow the tint and the contrast, and are built again only when one changes.
TEST (ShadedContrastMapping, RebuildsItsTablesOnlyForANewTintOrContrast)
{
    VelmorContrastEffect effect;
    effect.setContrast (0.96f);
    ShadeCache shadeCache;
    const auto& tile = ditheredShadeImage (shadeCache, 1.0f, 60.0f, 0.2f);
    const juce::Rectangle<int> area (0, 10, 64, 40);
    const auto white4 = juce::Colours::white.withAlpha ((juce::uint8) 4);

    ShadedContrastMapping mapping;
    mapping.prepare (tile, area, white4, effect.getTable());
    const auto first = mapping.getTableBuilds();
    EXPECT_GT (first, 1) << "one for the plain pixels and one per alpha of the shade";

    mapping.prepare (tile, area, white4, effect.getTable());
    EXPECT_EQ (mapping.getTableBuilds(), first);

    const auto mapOne = [&mapping] (juce::uint8 v)
    {
        juce::Image pixel (juce::Image::RGB, 1, 1, false, juce::SoftwareImageType());
        pixel.setPixelAt (0, 0, juce::Colour (v, v, v));
        mapping.map (juce::Image::BitmapData (pixel, juce::Image::BitmapData::readWrite), {});
        return pixel.getPixelAt (0, 0).getRed();
    };

    const auto before = mapOne (200);
    mapping.prepare (tile, area, juce::Colours::black.withAlpha ((juce::uint8) 60), effect.getTable());
    EXPECT_EQ (mapping.getTableBuilds(), 2 * first);
    EXPECT_LT (mapOne (200), before);

    effect.setContrast (1.4f);
    mapping.prepare (tile, area, juce::Colours::black.withAlpha ((juce::uint8) 60), effect.getTable());
    EXPECT_EQ (mapping.getTableBuilds(), 3 * first);

    // A stronger shade uses alphas the tables do not have yet.
    ShadeCache strongerCache;
    mapping.prepare (ditheredShadeImage (strongerCache, 1.0f, 60.0f, 0.6f), area,
                     juce::Colours::black.withAlpha ((juce::uint8) 60), effect.getTable());
    EXPECT_GT (mapping.getTableBuilds(), 3 * first);
}
