#pragma once

#include "gui/look/CustomLookAndFeel.h"
#include "gui/look/VelmorTypefaces.h"

#include "gui/EditorPalette.h"

/** A stand-in for the editor around an overlay panel: a 940 x 406 parent with the
    editor's look (which the panel's labels and switches draw with), holding the panel at
    the overlay area (0, 45, 940, 361). Declare it before the panel; hold the panel in the
    fixture's constructor. */
struct PanelTestHost
{
    PanelTestHost()
    {
        look.setColours (editorBackground, editorAccent, editorText, font());
        parent.setLookAndFeel (&look);
        parent.setSize (940, 406);
    }

    ~PanelTestHost()
    {
        parent.setLookAndFeel (nullptr);
    }

    void hold (juce::Component& panel)
    {
        parent.addAndMakeVisible (panel);
        panel.setBounds (0, 45, 940, 361);
    }

    static juce::Font font() { return juce::Font (VelmorTypefaces::getSharedRegular()).withHeight (15.0f); }

    CustomLookAndFeel look;
    juce::Component parent;
};
