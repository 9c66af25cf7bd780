/*
 * Turns seeded random numbers into two textures: a fixed 64 x 64 threshold map kept for the whole
 * process, and grain tiles kept in the caller's record. A draw derives a luma key from the base
 * colour and a tile edge from the display scale, rebuilds the tile when either differs from the
 * cached one, and lays it over the area as a transformed image fill. The build scatters soft
 * splats, takes differences between blurred copies, evens out their strength and stores faint
 * black or white pixels. Neighbours wrap at the edges, so tiles join without a seam.
 */
#include "GrainTexture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <vector>

namespace
{
    constexpr int tileEdge = 64;
    constexpr std::uint64_t tileSeed = 0x56656C6D;

    std::array<float, tileEdge * tileEdge> buildGrainTile()
    {
        constexpr int cells = tileEdge * tileEdge;
        Drand48 random (tileSeed);

        std::array<double, cells> noise {};
        for (auto& n : noise)
            n = random.next();

        // Adding one edge before the remainder keeps the index non-negative for the -1 the filter
        // below asks for: row -1 reads row 63.
        const auto at = [&noise] (int row, int column)
        {
            return noise[(size_t) (((row + tileEdge) % tileEdge) * tileEdge + (column + tileEdge) % tileEdge)];
        };

        std::array<double, cells> highPassed {};
        for (int i = 0; i < tileEdge; ++i)
            for (int j = 0; j < tileEdge; ++j)
                highPassed[(size_t) (i * tileEdge + j)] = at (i, j) - 0.25 * (at (i, j - 1) + at (i, j + 1) + at (i - 1, j) + at (i + 1, j));

        // Rank equalisation: the cell of rank k holds (k + 0.5) / 4096.
        std::array<int, cells> order {};
        std::iota (order.begin(), order.end(), 0);
        std::stable_sort (order.begin(), order.end(), [&highPassed] (int a, int b) { return highPassed[(size_t) a] < highPassed[(size_t) b]; });

        std::array<float, cells> tile {};
        for (int rank = 0; rank < cells; ++rank)
            tile[(size_t) order[(size_t) rank]] = (float) ((rank + 0.5) / cells);

        return tile;
    }

    /** One splat pass of the grain field (see drawGrainTexture). */
    void addSplats (std::vector<float>& field, int n, int size, double ratio, Drand48& random,
                    double spacing, double amplitude, double minRadius, double maxRadius)
    {
        // A whole number of cells lets the pattern wrap evenly: size 128 at spacing 5.5 gives 23
        // cells, each n / 23 rendered pixels wide. The count comes from size, not n, so a tile
        // rendered larger keeps the same splats.
        const int count = juce::jmax ((int) std::lround ((double) size / spacing), 1);
        const double cell = (double) n / count;

        for (int r = 0; r < count; ++r)
        {
            for (int c = 0; c < count; ++c)
            {
                // Each splat takes four draws in a fixed order, whatever n is; adding or dropping
                // one would change all the splats after it.
                const auto u1 = random.next(), u2 = random.next(), u3 = random.next(), u4 = random.next();
                const double cx = ((u1 - 0.5) * 0.94 + c + 0.5) * cell;
                const double cy = ((u2 - 0.5) * 0.94 + r + 0.5) * cell;
                const double radius = ratio * (minRadius + (maxRadius - minRadius) * u3);
                const double weight = (0.9 * u4 + 0.55) * amplitude;
                const double invRadiusSquared = 1.0 / (radius * radius);

                for (int y = (int) std::floor (cy - radius); y <= (int) std::ceil (cy + radius); ++y)
                {
                    const int wrappedY = ((y % n) + n) % n;

                    for (int x = (int) std::floor (cx - radius); x <= (int) std::ceil (cx + radius); ++x)
                    {
                        // The distance uses the unwrapped x and y and the write wraps them, so a
                        // splat that crosses an edge continues on the opposite side.
                        const double q = ((x - cx) * (x - cx) + (y - cy) * (y - cy)) * invRadiusSquared;

                        if (q < 1.0)
                            field[(size_t) (wrappedY * n + ((x % n) + n) % n)] += (float) (weight * (1.0 - q) * (1.0 - q));
                    }
                }
            }
        }
    }

    /** Separable binomial (1 4 6 4 1) / 16 blur with wrap-around, rows first. */
    std::vector<float> blur (const std::vector<float>& in, int n)
    {
        std::vector<float> rows (in.size()), out (in.size());
        const auto wrap = [n] (int i) { return ((i % n) + n) % n; };

        for (int y = 0; y < n; ++y)
        {
            const float* row = in.data() + (size_t) y * (size_t) n;
            for (int x = 0; x < n; ++x)
                rows[(size_t) (y * n + x)] = (row[wrap (x - 2)] + 4.0f * row[wrap (x - 1)] + 6.0f * row[x]
                                              + 4.0f * row[wrap (x + 1)] + row[wrap (x + 2)]) * (1.0f / 16.0f);
        }

        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
            {
                const auto at = [&] (int dy) { return rows[(size_t) (wrap (y + dy) * n + x)]; };
                out[(size_t) (y * n + x)] = (at (-2) + 4.0f * at (-1) + 6.0f * at (0) + 4.0f * at (1) + at (2)) * (1.0f / 16.0f);
            }

        return out;
    }

    juce::Image buildGrainImage (const GrainTexture& grain, int n, int key)
    {
        const int size = grain.size;
        const double ratio = (double) n / size;

        Drand48 random (grain.seed);
        // Skips size x size draws (16384 for 128) before the first splat. The pattern depends on
        // this starting point, which is the same at each render scale.
        for (long long i = 0; i < (long long) size * size; ++i)
            random.next();

        std::vector<float> a ((size_t) n * (size_t) n, 0.0f);

        if (grain.isotropic)
        {
            const double s = grain.splatScale;
            addSplats (a, n, size, ratio, random, 3.2 * s, 1.0, 1.5 * s, 2.8 * s);
            addSplats (a, n, size, ratio, random, 5.8 * s, 0.28, 2.8 * s, 4.2 * s);
        }
        else
        {
            addSplats (a, n, size, ratio, random, 5.5, 1.0, 2.8, 4.8);
            addSplats (a, n, size, ratio, random, 9.0, 0.32, 4.5, 7.0);
        }

        auto b = blur (a, n);
        // The blur's width is fixed in rendered pixels, so on an enlarged tile one pass would
        // cover less of the pattern. Three passes raise its standard deviation from 1 pixel to
        // about 1.73, close to the 2 that a ratio of 2 calls for.
        if (ratio >= 1.5)
            b = blur (blur (b, n), n);
        const auto c = blur (b, n);

        const auto wrap = [n] (int i) { return ((i % n) + n) % n; };
        std::vector<double> e ((size_t) n * (size_t) n);

        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
            {
                const auto i = (size_t) (y * n + x);

                if (grain.isotropic)
                {
                    e[i] = 0.7 * (a[i] - b[i]) + 0.3 * (b[i] - c[i]);
                }
                else
                {
                    const auto bAt = [&] (int yy, int xx) { return (double) b[(size_t) (wrap (yy) * n + wrap (xx))]; };
                    e[i] = 0.68 * (bAt (y + 1, x) - bAt (y - 1, x)) + 0.24 * (bAt (y, x + 1) - bAt (y, x - 1))
                         + 0.18 * ((double) b[i] - (double) c[i]);
                }
            }

        const double count = (double) e.size();
        const double mean = std::accumulate (e.begin(), e.end(), 0.0) / count;
        double variance = 0.0;
        for (auto v : e)
            variance += (v - mean) * (v - mean);
        variance /= count;

        // Scales the field to a standard deviation of 0.44, so that tanh bends just the stronger
        // values. The floor on the variance avoids a division by zero when the field is flat.
        const double gain = 0.44 / std::sqrt (juce::jmax (variance, 1e-12));
        double newMean = 0.0;
        for (auto& v : e)
        {
            v = std::tanh ((v - mean) * gain);
            newMean += v;
        }
        // The tanh can move the average off zero, so it is measured again and subtracted below;
        // otherwise the grain would tint the surface as a whole.
        newMean /= count;

        juce::Image image (juce::Image::ARGB, n, n, true, juce::SoftwareImageType());
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
            {
                const double k = juce::jlimit (-1.0, 1.0, e[(size_t) (y * n + x)] - newMean) * grain.contrast * 0.476;
                // White at alpha a lifts a surface of level key by a * (255 - key), and black
                // lowers it by a * key, so dividing by that headroom gives a change of k levels.
                // With key 55, k = 2 needs 2 / 200 = 0.01, stored as 3; k = -2 needs 2 / 55,
                // stored as 9.
                const double alpha = juce::jlimit (0.0, 1.0, k >= 0.0 ? k / (255 - key) : -k / key);
                const auto alphaByte = (juce::uint8) juce::roundToInt (alpha * 255.0);
                const auto level = (juce::uint8) (k >= 0.0 ? 255 : 0);

                auto* pixel = reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y));
                pixel->setARGB (alphaByte, level, level, level);
                pixel->premultiply();
            }

        return image;
    }
}

void initGrainTexture (GrainTexture& grain, int size, std::uint64_t seed, float contrast,
                       int mode, float splatScale, bool boost)
{
    grain.size = size;
    grain.seed = seed;
    grain.contrast = contrast * (boost ? 1.0185f : 0.95738995f);
    grain.isotropic = (mode == 1);
    grain.splatScale = juce::jlimit (0.75f, 1.5f, splatScale);
    // Dropping the image matters here: drawGrainTexture compares only the key and the tile width,
    // so a new seed, contrast or splat scale would not cause a rebuild by itself.
    grain.cachedKey = -1;
    grain.image = {};
}

void releaseGrainTexture (GrainTexture& grain)
{
    grain.image = {};
    grain.cachedKey = -1;
}

const float* getGrainTile()
{
    static const auto tile = buildGrainTile();
    return tile.data();
}

int grainLumaKey (juce::Colour base)
{
    const auto luma = 0.2126 * base.getRed() + 0.7152 * base.getGreen() + 0.0722 * base.getBlue();
    // The clamp keeps both divisors in buildGrainImage, key and 255 - key, at 8 or more, even for
    // a pure black or white base.
    return juce::jlimit (8, 247, juce::roundToInt (luma));
}

void drawGrainTexture (GrainTexture& grain, juce::Graphics& g, juce::Rectangle<float> area,
                       juce::Colour base, bool elliptical, bool followDisplayScale,
                       float angle, juce::Point<float> origin)
{
    if (area.getWidth() <= 0.0f || area.getHeight() <= 0.0f || grain.size <= 0)
        return;

    const int key = grainLumaKey (base);
    const float factor = followDisplayScale
                             ? juce::jlimit (1.0f, 2.0f, g.getInternalContext().getPhysicalPixelScaleFactor())
                             : 1.0f;
    const int n = juce::jmax (grain.size, juce::roundToInt ((float) grain.size * factor));

    if (! grain.image.isValid() || key != grain.cachedKey || grain.image.getWidth() != n)
    {
        grain.image = buildGrainImage (grain, n, key);
        grain.cachedKey = key;
        ++grain.builds;
    }

    // Shrinks the n rendered pixels back to size logical ones, moves the tile to origin, and only
    // then turns it, so the rotation carries the anchor round the area's centre.
    auto transform = juce::AffineTransform::scale ((float) grain.size / (float) n).translated (origin);
    if (angle != 0.0f)
        transform = transform.rotated (angle, area.getCentreX(), area.getCentreY());

    juce::Graphics::ScopedSaveState state (g);
    if (angle != 0.0f)
        g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);

    g.setFillType (juce::FillType (grain.image, transform));

    if (elliptical)
        g.fillEllipse (area);
    else
        g.fillRect (area);
}
