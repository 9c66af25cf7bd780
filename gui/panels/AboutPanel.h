#pragma once

#include "AboutLinks.h"
#include "LinkOpener.h"
#include "MenuPanelBackdrop.h"
#include "VelmorMenuCloseButton.h"
#include "VelmorMenuScrollbarLookAndFeel.h"
#include "VelmorOptionsActionButton.h"
#include "VelmorOptionsContent.h"

#include <array>
#include <functional>

/** The overlay with the product's name and mark, its kind, the installed version, the
    maker's name and mark, a one-sentence description and seven link buttons to the
    product's and the maker's web pages; a close button hides it again.

    Two columns in a vertically scrolling viewport, sized from the panel's width in units
    of s = width / 940. The links open in the default browser through a LinkOpener, and
    only the addresses of the link table (built from the base addresses of the build) are
    ever opened. Message thread only.
*/
class AboutPanel : public juce::Component
{
public:
    AboutPanel (juce::Colour background, juce::Colour accent, juce::Font titleFont, juce::Font bodyFont);
    ~AboutPanel() override;

    /** The close button was clicked. */
    std::function<void()> onClose;

    /** Recolours the close button, the scroll bar and the link buttons (not the product
        mark); nothing when the accent is the current one. */
    void setAccentColour (juce::Colour accent);

    /** The panel's brightness, clamped to 0.6..1.3; repaints when it moved by more than
        0.001. */
    void setBrightness (float brightness);
    float getBrightness() const noexcept { return brightness; }

    /** Opens address in the default browser when it is one of the link table's
        addresses; anything else is refused. False when refused or not started. */
    bool openLink (const juce::String& address);

    /** Where the links go (the system's browser unless a test puts in another); the
        opener must outlive the panel. */
    void setLinkOpener (LinkOpener& opener) noexcept { linkOpener = &opener; }

    const AboutLinks::Table& getLinks() const noexcept { return links; }

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    //==============================================================================
    /** A label whose text wraps by word within its width, from its top-left corner. */
    class AboutBodyLabel : public juce::Label
    {
    public:
        void paint (juce::Graphics&) override;
    };

    /** The product's mark: five rounded bars of three heights. */
    class VelmorMark : public juce::Component
    {
    public:
        explicit VelmorMark (juce::Colour markColour) : colour (markColour) {}
        void paint (juce::Graphics&) override;
        const juce::Colour colour;
    };

    /** The maker's mark: two chevrons, the rear one grey. */
    class VantorilMark : public juce::Component
    {
    public:
        void paint (juce::Graphics&) override;
    };

private:
    friend struct AboutPanelTestAccess;

    juce::Colour background, accent;
    MenuPanelBackdrop backdrop;
    juce::Font titleFont, bodyFont;
    float brightness = 1.0f;
    juce::String versionText;

    VelmorMenuScrollbarLookAndFeel scrollbarLook;
    juce::Viewport viewport;
    VelmorOptionsContent content;
    VelmorMenuCloseButton closeButton;

    juce::Label titleLabel, headingLabel, versionLabel, makerLabel;
    AboutBodyLabel kindLabel, bodyLabel;
    VelmorMark productMark;
    VantorilMark makerMark;
    std::array<VelmorOptionsActionButton, 7> linkButtons;

    const AboutLinks::Table& links;
    LinkOpener* linkOpener = nullptr;

    void configureLabel (juce::Label& label, const juce::String& text, bool isTitle, bool isHeading);
    void configureLinkButton (VelmorOptionsActionButton& button, const AboutLink& link);
    juce::Font linkFont() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutPanel)
};
