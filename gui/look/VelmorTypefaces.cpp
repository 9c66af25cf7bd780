/*
 * Turns the embedded font files into typefaces in layers: raw data, a size check, the bare
 * typeface with its Windows height correction, and around it the fallback for missing characters.
 * A failure at a lower layer passes up as a null pointer, so callers must test for it.
 */
#include "VelmorTypefaces.h"
#include "GlyphFallbackTypeface.h"
#include "RescaledTypeface.h"
#include "TrueTypeVerticalMetrics.h"

#include <VelmorFontData.h>

namespace VelmorTypefaces
{
    const void* getFaceData (Face face, int& sizeInBytes)
    {
        switch (face)
        {
            case Face::light:   sizeInBytes = VelmorFontData::MontserratLight_ttfSize;   return VelmorFontData::MontserratLight_ttf;
            case Face::regular: sizeInBytes = VelmorFontData::MontserratRegular_ttfSize; return VelmorFontData::MontserratRegular_ttf;
            case Face::medium:  sizeInBytes = VelmorFontData::MontserratMedium_ttfSize;  return VelmorFontData::MontserratMedium_ttf;
        }

        // Reached when the value is none of the enumerators; null and 0 go together.
        sizeInBytes = 0;
        return nullptr;
    }

    int getExpectedFaceSize (Face face)
    {
        switch (face)
        {
            // These sizes must change together with the embedded files. With an outdated number
            // createTypefaceWithoutFallback returns null although the font itself is good.
            case Face::light:   return 330888;
            case Face::regular: return 330948;
            case Face::medium:  return 330872;
        }

        return 0;
    }

    juce::Typeface::Ptr createTypefaceWithoutFallback (Face face)
    {
        int size = 0;
        const auto* data = getFaceData (face, size);

        // The null test comes first because an unknown face has size 0 on both sides and would
        // pass the comparison.
        if (data == nullptr || size != getExpectedFaceSize (face))
            return {};

        auto typeface = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);

       #if JUCE_WINDOWS
        // GDI sizes the face by its OS/2 win metrics, FreeType by its hhea metrics; the same
        // font height must give the same glyphs (and baseline) on both builds.
        if (typeface != nullptr)
            if (const auto metrics = TrueTypeVerticalMetrics::read (data, (size_t) size))
                if (metrics->getWinHeight() != metrics->getHheaHeight())
                    typeface = new RescaledTypeface (typeface, metrics->getWinToHheaScale(),
                                                     metrics->getHheaAscentFraction());
       #endif

        return typeface;
    }

    juce::Typeface::Ptr createTypeface (Face face)
    {
        // Names may hold letters the embedded faces lack: a system face draws those.
        if (auto typeface = createTypefaceWithoutFallback (face))
            return new GlyphFallbackTypeface (typeface);

        return {};
    }

    juce::Typeface::Ptr getSharedRegular()
    {
        // The language makes this initialisation run once even when threads race for it. A null
        // result is kept too, so a failed load is not tried again.
        static const juce::Typeface::Ptr regular = createTypeface (Face::regular);
        return regular;
    }
}
