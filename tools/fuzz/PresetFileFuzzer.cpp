// Fuzzes the preset file reader: the bytes become a preset file in the presets folder,
// which is then loaded onto a target tree and onto the live parameter state, and read
// back through the reset snapshot.

#include "FuzzEnvironment.h"

#include "presets/FactoryPresetRecord.h"
#include "presets/FactoryPresets.h"
#include "presets/PresetFile.h"

#include <cstddef>
#include <cstdint>

namespace
{
    void writeSeeds (const juce::File& folder)
    {
        auto& parameters = fuzz::getProcessor().parameters;
        const auto crunch = juce::String (guitarCrunchPresetText);
        fuzz::writeSeed (folder, "guitar-crunch", crunch.toRawUTF8(), crunch.getNumBytesAsUTF8());

        for (const auto* name : { "Vocals/Smooth Vocal", "Mastering/Four Band Balance", "Creative/Harmonic Contrast" })
        {
            auto state = parameters.copyState();
            applyFactoryPreset (parameters, state, *findFactoryPreset (name), true);
            const auto file = folder.getChildFile ("scratch");
            file.deleteFile();
            writePresetFile (parameters, state, file, false);
            file.moveFileTo (folder.getChildFile (juce::String (name).replaceCharacters ("/ ", "--")));
        }

        // Shapes next to the reader's limits: nesting just below the depth the parser is
        // given, markup inside comments, CDATA, values and text, every entity form, and
        // the legacy values that loading rewrites.
        const juce::String parameter ("<Parameter id=\"ratio\" value=\"4\"/>");
        const juce::String texts[][2] {
            { "deep-nesting", "<VelmorPreset version=\"1\">" + parameter + juce::String::repeatedString ("<a>/><!-- </a> -->", 60)
                                  + juce::String::repeatedString ("</a>", 60) + "</VelmorPreset>" },
            { "markup-in-text", "<?xml version=\"1.0\"?><!-- x --><VelmorPreset version=\"1\" note=\"/> </a> <b>\">"
                                    "<![CDATA[<a><a>]]><x>/&gt; &lt;a&gt; &#60;b&#x3E;</x>" + parameter + "</VelmorPreset>" },
            { "legacy-values", "<velmorpreset version=\" 1\"><Parameter id=\"threshold\" value=\"65\"/>"
                                   "<parameter id=\"scEq1_type\" value=\"0\"/><Parameter id=\"scEq1_order\" value=\"0.1\"/>"
                                   "<Parameter id=\"scEq2_type\" value=\"5\"/><Parameter id=\"scEq2_order\" value=\"2.6\"/>"
                                   "<Parameter id=\"grLimit\" value=\"10\"/><Parameter id=\"mb3_grLimit\" value=\"0\"/></velmorpreset>" },
        };

        for (const auto& text : texts)
            fuzz::writeSeed (folder, text[0], text[1].toRawUTF8(), text[1].getNumBytesAsUTF8());
    }
}

extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv)
{
    fuzz::handleSeedFlag (*argc, *argv, writeSeeds);
    fuzz::getProcessor();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& parameters = fuzz::getProcessor().parameters;
    const auto file = fuzz::getPresetsFolder().getChildFile ("Fuzz.velmorpreset");

    // A plain write: the file is rewritten for every input, so no sync to the disk.
    {
        juce::FileOutputStream out (file);

        if (! out.openedOk())
            return 0;

        out.setPosition (0);
        out.truncate();
        out.write (data, size);
    }

    juce::ValueTree target;
    loadPresetFile (parameters, "Fuzz", &target);

    if (size % 2 == 0)
    {
        loadPresetFile (parameters, "Fuzz", nullptr);
        parameters.state.removeProperty ("ui_presetResetValues", nullptr);
        getPresetResetValues (parameters);
    }

    return 0;
}
