#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** One link button of the about panel. */
struct AboutLink
{
    juce::String caption;
    juce::String tooltip;

    /** The full https address; empty when its base address is unusable. */
    juce::String address;
};

/** The about panel's seven links, built from the two base addresses that are settings of
    the build (the maker's web site and its support site) and fixed paths. Nothing else
    may be opened: an address is allowed only when it is exactly one of these. */
namespace AboutLinks
{
    using Table = std::array<AboutLink, 7>;

    /** A base address as "https://host" or "https://host:port" (lower case, without a
        trailing "/"); empty for anything else: another scheme, a path, a query, a
        fragment, user information, or characters outside letters, digits, "." and "-"
        in the host. */
    juce::String normaliseBase (const juce::String& base);

    /** The seven links in button order: "Check Updates", "User Guide", "Changelog" (the
        product's pages), "Website", "Contact" (the support site), "About / Support me",
        "Legal / Software Terms". */
    Table make (const juce::String& websiteBase, const juce::String& supportBase);

    /** The links of this build's base addresses. */
    const Table& forThisBuild();

    /** True only when address is exactly the non-empty address of one of the links. */
    bool isAllowed (const juce::String& address, const Table& links);
}
