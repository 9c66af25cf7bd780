#pragma once

#include <juce_graphics/juce_graphics.h>

/** The embedded Montserrat faces (SIL Open Font License). Regular is the body face, Light
    the caption and title face, Medium the notice title face. Each is null when its embedded
    data is not the expected file (the size is checked), so callers fall back as they wish. */
namespace VelmorTypefaces
{
    enum class Face
    {
        light,
        regular,
        medium
    };

    /** The embedded file of a face and its size in bytes. */
    const void* getFaceData (Face face, int& sizeInBytes);

    /** The size in bytes that the embedded file of a face must have. */
    int getExpectedFaceSize (Face face);

    /** A new typeface made from the embedded file, or null. */
    juce::Typeface::Ptr createTypeface (Face face);

    /** The same face without the fallback for the characters it lacks: what it draws
        itself, sized alike on every platform. */
    juce::Typeface::Ptr createTypefaceWithoutFallback (Face face);

    /** Montserrat Regular, made once per process on first use (safe from several threads)
        and kept until the module unloads; every call returns another reference. */
    juce::Typeface::Ptr getSharedRegular();
}
