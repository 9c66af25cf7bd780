#pragma once

#include <juce_core/juce_core.h>

/** The editor's size rules: the width limits and the height that belongs to a width.

    The height is tied to the width by one of two ratios, 0.743 with the lower panel open
    and 0.432 with it folded. Both are kept as exact thousandths and every height is
    rounded from the exact product (halves upwards), so the height the editor asks for,
    the height its constrainer accepts and the height it stores are always the same
    number, at every width. Any thread (pure functions).
*/
namespace EditorSizeRules
{
    constexpr int minimumWidth = 500;
    constexpr int maximumWidth = 6400;
    constexpr int defaultWidth = 940;

    constexpr int openPermille = 743;      ///< height per 1000 of width, lower panel open
    constexpr int closedPermille = 432;    ///< height per 1000 of width, lower panel folded

    constexpr float openRatio = 0.743f;
    constexpr float closedRatio = 0.432f;

    /** round (width x permille / 1000), halves away from zero, in exact integer arithmetic. */
    constexpr int heightForPermille (int width, int permille) noexcept
    {
        const auto product = (long long) width * permille;
        return (int) (product >= 0 ? (product + 500) / 1000 : -((-product + 500) / 1000));
    }

    constexpr int heightForWidth (int width, bool panelOpen) noexcept
    {
        return heightForPermille (width, panelOpen ? openPermille : closedPermille);
    }

    /** The height for a ratio: the exact rule for the two panel ratios, else
        juce::roundToInt (width x ratio) (the in-between heights of the fold animation). */
    inline int heightForRatio (int width, float ratio) noexcept
    {
        if (ratio == openRatio)
            return heightForPermille (width, openPermille);

        if (ratio == closedRatio)
            return heightForPermille (width, closedPermille);

        return juce::roundToInt ((float) width * ratio);
    }

    constexpr int minimumHeight (bool panelOpen) noexcept { return heightForWidth (minimumWidth, panelOpen); }
    constexpr int maximumHeight (bool panelOpen) noexcept { return heightForWidth (maximumWidth, panelOpen); }

    /** Width over height, for the framework's fixed-aspect correction. */
    constexpr double aspectRatio (bool panelOpen) noexcept
    {
        return 1000.0 / (panelOpen ? openPermille : closedPermille);
    }

    constexpr int clampWidth (int width) noexcept
    {
        return width < minimumWidth ? minimumWidth : (width > maximumWidth ? maximumWidth : width);
    }

    static_assert (minimumHeight (true) == 372 && maximumHeight (true) == 4755);
    static_assert (minimumHeight (false) == 216 && maximumHeight (false) == 2765);
    static_assert (heightForWidth (940, true) == 698 && heightForWidth (940, false) == 406);
}
