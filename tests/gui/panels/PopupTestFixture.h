/*
 * Parents a popup owned by the caller, opens it at scale 1 and logs its callbacks for tests to
 * read.
 */
#pragma once

#include "gui/look/VelmorTypefaces.h"

#include "gui/EditorPalette.h"
#include "support/GuiTestSupport.h"

#include <vector>

/** A popup covering a 940 x 600 panel, shown under an anchor
    button, recording its choices and visibility changes. */
namespace PopupTest
{
    inline juce::Font captionFont() { return juce::Font (VelmorTypefaces::getSharedRegular()).withHeight (15.0f); }

    template <typename Popup>
    struct PopupFixture
    {
        juce::Component panel;
        Popup& popup;
        std::vector<int> choices;
        std::vector<bool> visibility;
        /* Overwritten on each choice: true if the popup was already invisible when the latest one
           arrived. */
        bool hiddenBeforeChoice = false;

        explicit PopupFixture (Popup& p) : popup (p)
        {
            panel.setSize (940, 600);
            panel.addChildComponent (popup);
            popup.setBounds (panel.getLocalBounds());
            popup.setColoursAndFont (editorAccent, editorBackground, editorText, captionFont());
            /* Both callbacks capture this, so the fixture must stay in place while the popup can
               still call them. */
            popup.onChoice = [this] (int i)
            {
                hiddenBeforeChoice = ! popup.isVisible();
                choices.push_back (i);
            };
            /* Set before setVisible below, so a change reported on opening is logged too. */
            popup.onVisibilityChanged = [this] (bool v) { visibility.push_back (v); };
            popup.showAt ({ 300, 100, 180, 34 }, 1.0f);
            popup.setVisible (true);
        }
    };
}
