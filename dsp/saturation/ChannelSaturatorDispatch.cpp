// Routing of a ChannelSaturator block to one of its implementations.

#include "ChannelSaturator.h"

namespace
{
    // The block kernels (I family: lanes 0, 4, 8; J family: J1, J4, J4b) plug in here.
    constexpr bool iKernelsAvailable = true;
    constexpr bool jKernelsAvailable = true;
}

// Tables cannot serve Warm, so the route stays closed while Warm is selected, still fading or
// still weighted. Setting tablePath is not enough: the state must also be bound to a bank.
bool ChannelSaturator::tableRouteActive() const noexcept
{
    return tablePath && tableState.isBound() && ! styleWarm && ! warmRamp.isSmoothing() && ! (warmRamp.getCurrentValue() > 0.0f);
}

// Decides from the current state without changing it, so process and getPathId agree for the same
// state and length. The order of the tests is the priority: table, J, I, then scalar.
ChannelSaturator::Route ChannelSaturator::selectRoute (int n) const noexcept
{
    if (tableRouteActive())
        return Route::table;

    const bool basic = isBasicMode();
    // Kernels work in blocks of 32, so 31 samples go scalar. Their front stages do not bypass, so
    // a drive of 0 or less would lose the dry signal there.
    const bool blockable = basic && drive > 0.0f && n >= 32;

    if (polynomialShaper && ! oneXPath && jVariantCode != 0)
    {
        if (! basic)
            return Route::scalar;

        if (blockable && jKernelsAvailable && getJVariant (getKernelStyle()) != 0)
            return Route::jKernel;
    }
    else if (! basic)
    {
        return Route::scalar;
    }

    if (blockable && iKernelsAvailable && (iLaneCode != 0 || (polynomialShaper && oneXPath && oneXBlockAllowed)))
    {
        const int k = getKernelStyle();

        // A style of -1 (Warm or a crossfade) matches neither branch and ends up scalar.
        if (k >= 0 && k <= 2)
        {
            // With iLaneCode 36 (binary 10 01 00), style 0 reads 0, style 1 reads 1 (4 lanes) and
            // style 2 reads 2 (8 lanes).
            const auto code = (iLaneCode >> (2 * k)) & 3u;
            if (code == 1 || code == 2 || usesOneXBlock (k))
                return Route::iKernel;
        }
        else if (k == SaturatorKernelStyle::fat && usesOneXBlock (k))
        {
            return Route::iKernel;
        }
    }

    return Route::scalar;
}

// The route is chosen once per call, so a ramp that comes to rest inside the block changes the
// route only from the next call.
void ChannelSaturator::process (float* samples, int count) noexcept
{
    if (samples == nullptr || count <= 0)
        return;

    switch (selectRoute (count))
    {
        case Route::table:
            if (tablePathOneX)
                processTableOneX (samples, count);
            else
                processTableOversampled (samples, count);
            return;

        case Route::jKernel:
        {
            const int k = getKernelStyle();
            processJ (samples, count, k, getJVariant (k));
            return;
        }

        case Route::iKernel:
            processI (samples, count);
            return;

        case Route::scalar:
            processScalar (samples, count);
            return;
    }
}

/*  The I kernel of the kernel style and rate, with the lanes of the style's field of
    iLaneCode (Fat, host rate only, has none). selectRoute has checked the conditions. */
void ChannelSaturator::processI (float* samples, int n) noexcept
{
    const int k = getKernelStyle();

    if (k == SaturatorKernelStyle::fat)
    {
        iKernelAdaa1Fat (samples, n, 0);
        return;
    }

    // Needs k in 0..2, which selectRoute guarantees; -1 would make the shift count negative. Codes
    // 0 and 3 both give 0 lanes.
    const auto code = (iLaneCode >> (2 * k)) & 3u;
    const int lanes = code == 2 ? 8 : code == 1 ? 4 : 0;

    switch (k)
    {
        case SaturatorKernelStyle::vintage:
            oneXPath ? iKernelAdaa1Vintage (samples, n, lanes) : iKernelAdaa2Vintage (samples, n, lanes);
            return;

        case SaturatorKernelStyle::punch:
            oneXPath ? iKernelAdaa1Punch (samples, n, lanes) : iKernelAdaa2Punch (samples, n, lanes);
            return;

        default:
            oneXPath ? iKernelAdaa1Classic (samples, n, lanes) : iKernelAdaa2Classic (samples, n, lanes);
            return;
    }
}

int ChannelSaturator::getPathId (int n) const noexcept
{
    switch (selectRoute (n))
    {
        case Route::table:
            return tablePathOneX ? SaturatorPath::tableHostRate : SaturatorPath::tableOversampled;

        case Route::jKernel:
        {
            const auto v = getJVariant (getKernelStyle());
            return v == 1 ? SaturatorPath::jKernel1 : v == 2 ? SaturatorPath::jKernel4 : SaturatorPath::jKernel4b;
        }

        case Route::iKernel:
        {
            const int k = getKernelStyle();
            // Fat has no lane field, so it counts as 0 and reports hostRateBlock.
            const auto code = k >= 0 && k <= 2 ? (iLaneCode >> (2 * k)) & 3u : 0u;
            return code == 2 ? SaturatorPath::iKernel8 : code == 1 ? SaturatorPath::iKernel4 : SaturatorPath::hostRateBlock;
        }

        case Route::scalar:
            break;
    }

    return oneXPath ? SaturatorPath::scalarHostRate : SaturatorPath::scalarOversampled;
}
