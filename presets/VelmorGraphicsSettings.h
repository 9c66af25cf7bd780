#pragma once

/** The graphics settings of one editor: the look, the frame pacing, the knob read-outs
    and the editor size. A plain value, copied whole. */
struct VelmorGraphicsSettings
{
    float brightness = 1.1f;      ///< 0.6 .. 1.3
    float contrast = 0.96f;       ///< 0.6 .. 1.4
    bool automaticFps = true;
    int manualFps = 144;          ///< 30 .. 360
    int knobValuesMode = 0;       ///< 0 "On Hover", 1 "Always", 2 "Never"
    int editorWidth = 940;        ///< 500 .. 6400
    int editorHeight = 416;       ///< 1 .. 6400

    /** The same settings with every field limited to its valid range. */
    VelmorGraphicsSettings clamped() const;
};
