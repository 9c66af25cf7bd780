/*
 * Copies the area from the screen into a bitmap in memory with one blit, then converts it pixel by
 * pixel into a JUCE RGB image. The GDI objects are released by hand, so a failure is thrown only
 * after they are gone.
 */
#if defined (_WIN32)

#include "ScreenGrabber.h"

#include "HostError.h"

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#include <windows.h>

// The screen's pixels through GDI: the desktop's device context copied into a 32-bit
// top-down bitmap of our own.
juce::Image ScreenGrabber::grab (juce::Rectangle<int> area)
{
    // These bounds span all monitors; left and top are negative when a monitor lies left of or
    // above the primary one.
    checkArea (area, { ::GetSystemMetrics (SM_XVIRTUALSCREEN), ::GetSystemMetrics (SM_YVIRTUALSCREEN),
                       ::GetSystemMetrics (SM_CXVIRTUALSCREEN), ::GetSystemMetrics (SM_CYVIRTUALSCREEN) });

    auto* screenContext = ::GetDC (nullptr);

    if (screenContext == nullptr)
        throw HostError ("cannot reach the screen to take its picture");

    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof (BITMAPINFOHEADER);
    info.bmiHeader.biWidth = area.getWidth();
    // A negative height makes the first row in memory the top one, matching the image's row order.
    info.bmiHeader.biHeight = -area.getHeight();
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;

    void* bits = nullptr;
    auto* memoryContext = ::CreateCompatibleDC (screenContext);
    auto* bitmap = ::CreateDIBSection (screenContext, &info, DIB_RGB_COLORS, &bits, nullptr, 0);

    // Either object may exist without the other, so each is freed only if it was made.
    if (memoryContext == nullptr || bitmap == nullptr || bits == nullptr)
    {
        if (bitmap != nullptr)
            ::DeleteObject (bitmap);

        if (memoryContext != nullptr)
            ::DeleteDC (memoryContext);

        ::ReleaseDC (nullptr, screenContext);
        throw HostError ("cannot make a bitmap for the screen's picture");
    }

    // The previous bitmap is kept because ours has to be selected out of the context again before
    // it can be deleted.
    auto* previous = ::SelectObject (memoryContext, bitmap);
    // CAPTUREBLT takes in layered windows as well. GDI may batch its calls, so the flush has to
    // come before bits is read directly.
    const auto copied = ::BitBlt (memoryContext, 0, 0, area.getWidth(), area.getHeight(),
                                  screenContext, area.getX(), area.getY(), SRCCOPY | CAPTUREBLT);
    ::GdiFlush();

    // Left uncleared, since the loop below writes every pixel once the copy has succeeded.
    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);

    if (copied)
    {
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        const auto* source = static_cast<const juce::uint8*> (bits);

        for (int y = 0; y < area.getHeight(); ++y)
        {
            // Four bytes per pixel leave no padding at a row's end: at width 800, row 2 starts at
            // byte 6400.
            const auto* row = source + (size_t) y * (size_t) area.getWidth() * 4;

            // The bitmap stores blue, green, red and an unused byte, hence the indices 2, 1, 0.
            for (int x = 0; x < area.getWidth(); ++x)
                pixels.setPixelColour (x, y, juce::Colour (row[4 * x + 2], row[4 * x + 1], row[4 * x]));
        }
    }

    ::SelectObject (memoryContext, previous);
    ::DeleteObject (bitmap);
    ::DeleteDC (memoryContext);
    ::ReleaseDC (nullptr, screenContext);

    if (! copied)
        throw HostError ("the screen's picture could not be copied");

    return image;
}

#endif
