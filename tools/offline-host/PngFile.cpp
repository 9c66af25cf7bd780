/*
 * Encodes the image into a hidden temporary file beside the target and replaces the target only
 * after the data was written without error.
 */
#include "PngFile.h"

#include "HostError.h"

void writePngFile (const juce::Image& image, const juce::File& file, const juce::String& what)
{
    const auto fail = [&]
    {
        return HostError (("cannot write " + what + " to " + file.getFullPathName()).toStdString());
    };

    if (! file.getParentDirectory().createDirectory())
        throw fail();

    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);

    {
        // Must be closed by the end of this block, as Windows does not replace a file with one
        // still open.
        juce::FileOutputStream stream (temporary.getFile());
        juce::PNGImageFormat png;

        if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
            throw fail();

        stream.flush();

        if (stream.getStatus().failed())
            throw fail();
    }

    if (! temporary.overwriteTargetFileWithTemporary())
        throw fail();
}
