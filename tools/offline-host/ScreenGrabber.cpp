/*
 * Has ImageMagick's import write the wanted part of the root window to a temporary PNG and loads
 * that back as the result. The area is checked twice: before the run against the displays JUCE
 * knows, and afterwards by the size of the picture. Each failure on the way becomes a HostError
 * that says which step went wrong.
 */
#include "ScreenGrabber.h"

#include "HostError.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    constexpr int importTimeoutMs = 60000;

    // Gives texts such as "800x600 at (10, 20)" for the error messages.
    juce::String describe (juce::Rectangle<int> area)
    {
        return juce::String (area.getWidth()) + "x" + juce::String (area.getHeight()) + " at ("
             + juce::String (area.getX()) + ", " + juce::String (area.getY()) + ")";
    }
}

juce::Image ScreenGrabber::grab (juce::Rectangle<int> area)
{
    // Negative positions must stop here, also because the crop text below puts a plain "+" before
    // each coordinate.
    if (area.isEmpty() || area.getX() < 0 || area.getY() < 0)
        throw HostError (("the window area " + describe (area) + " does not lie on the screen").toStdString());

    // The screen's physical area, as the display reports it.
    juce::Rectangle<int> screen;

    // totalArea is in logical pixels, so the scale takes it back to physical ones: 1280x720 at 1.5
    // becomes 1920x1080. Fractions round outwards, and the union spans all displays.
    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
        screen = screen.getUnion ((display.totalArea.toDouble() * display.scale).getSmallestIntegerContainer());

    // When no display is reported the union is empty and this check is passed over; the size of
    // the finished picture then decides.
    if (! screen.isEmpty() && ! screen.contains (area))
        throw HostError (("the window (" + describe (area) + ") does not fit on the screen (" + describe (screen)
                          + "); ask for a smaller editor or run on a larger display").toStdString());

    // Deletes its file when it goes out of scope, on the throwing paths too.
    const juce::TemporaryFile picture (".png");
    // Width, height, then offset, as in "800x600+10+20".
    const auto crop = juce::String (area.getWidth()) + "x" + juce::String (area.getHeight()) + "+"
                    + juce::String (area.getX()) + "+" + juce::String (area.getY());

    // PNG24: 8-bit RGB whatever the colour count; +repage drops the crop offset from the file.
    juce::ChildProcess import;
    const juce::StringArray command { "import", "-silent", "-window", "root", "-crop", crop, "+repage",
                                      "PNG24:" + picture.getFile().getFullPathName() };

    if (! import.start (command, juce::ChildProcess::wantStdErr))
        throw HostError ("ImageMagick's import could not be started (Debian package imagemagick)");

    // Reads until import closes its error stream, so import cannot get stuck on a full pipe. The
    // text is kept for the exit code message.
    const auto messages = import.readAllProcessOutput().trim();

    if (! import.waitForProcessToFinish (importTimeoutMs))
    {
        import.kill();
        throw HostError ("ImageMagick's import did not finish");
    }

    if (import.getExitCode() != 0)
        throw HostError (("ImageMagick's import failed (exit code " + juce::String (import.getExitCode()) + ")"
                          + (messages.isNotEmpty() ? ": " + messages : juce::String())).toStdString());

    // The pixels are in memory from here on, so the image outlives the temporary file.
    const auto image = juce::ImageFileFormat::loadFrom (picture.getFile());

    if (! image.isValid())
        throw HostError ("ImageMagick's import wrote no readable picture");

    // import cuts the crop at the screen's edges: a smaller picture means the window does
    // not fit on the screen.
    if (image.getWidth() != area.getWidth() || image.getHeight() != area.getHeight())
        throw HostError (("the window (" + describe (area) + ") does not fit on the screen; the picture would be "
                          + juce::String (image.getWidth()) + "x" + juce::String (image.getHeight())).toStdString());

    return image;
}
