#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

/** The 48-bit linear congruential generator of drand48, started from a raw state (the
    seed's low 48 bits, without srand48's scrambling). Every draw first advances the
    state, then yields its top 32 bits as a number in [0, 0.9999999]. */
struct Drand48
{
    explicit Drand48 (std::uint64_t seed) noexcept : state (seed & mask) {}

    double next() noexcept
    {
        state = (state * 0x5DEECE66Dull + 11u) & mask;
        return juce::jmin ((double) (state >> 16) * (1.0 / 4294967296.0), 0.9999999);
    }

    static constexpr std::uint64_t mask = (std::uint64_t (1) << 48) - 1;
    std::uint64_t state;
};

//==============================================================================
/** Procedural film grain, drawn as a tiled overlay that lifts or lowers a surface by a
    few 8-bit levels. Each component or look that draws grain owns one by value; the
    tile image is built on first use for the base colour's luma and the display scale,
    and reused until either changes. Message thread only.
*/
struct GrainTexture
{
    int size = 128;             ///< edge of the square tile in logical pixels
    std::uint64_t seed = 0;     ///< generator start state (low 48 bits)
    float contrast = 1.0f;      ///< grain strength in 8-bit levels
    bool isotropic = true;      ///< isotropic splats, or the embossed grain when false
    float splatScale = 1.0f;    ///< 0.75..1.5, spacing and radii of isotropic splats
    int cachedKey = -1;         ///< luma key of the cached image, -1 when there is none
    juce::Image image;          ///< cached tile (software ARGB, render size squared)
    int builds = 0;             ///< how often the tile image was built (cache checks)
};

/** Fills a grain record: contrast x 1.0185 with boost, else x 0.95738995; mode 1 is the
    isotropic grain; splat scale clamped to 0.75..1.5; no image. */
void initGrainTexture (GrainTexture& grain, int size, std::uint64_t seed, float contrast,
                       int mode, float splatScale, bool boost);

/** Drops the cached tile image. */
void releaseGrainTexture (GrainTexture& grain);

/** The process-wide 64 x 64 dither threshold map (row-major), built on first call: a
    high-passed noise field whose 4096 cells hold (k + 0.5) / 4096 for k = 0..4095, each
    once. Safe to call from any thread. */
const float* getGrainTile();

/** The tile's threshold for a pixel row and column (both wrap every 64). */
inline float grainTileAt (const float* tile, int row, int column) noexcept
{
    return tile[((row & 63) << 6) | (column & 63)];
}

/** Luma key of a base colour: round(0.2126 R + 0.7152 G + 0.0722 B), clamped to 8..247. */
int grainLumaKey (juce::Colour base);

/** Overlays grain tuned to the base colour's luma on the area (or the ellipse inside it).
    The tiling is anchored at origin and, for a non-zero angle (radians), turned around the
    area's centre. With followDisplayScale the tile is rendered at the context's pixel
    scale (clamped to 1..2). Nothing happens for an empty area. */
void drawGrainTexture (GrainTexture& grain, juce::Graphics& g, juce::Rectangle<float> area,
                       juce::Colour base, bool elliptical, bool followDisplayScale,
                       float angle, juce::Point<float> origin);
