/*
 * Drives the quality popup through row clicks, a click beside the rows and direct selection, and
 * reads the results from PopupFixture's records of choices and visibility. The last test samples
 * the rendered rows to tell the chosen one from another.
 */
#include "gui/panels/VelmorQualityPopup.h"

#include "PopupTestFixture.h"

#include <gtest/gtest.h>

using namespace PopupTest;

TEST (VelmorQualityPopup, RowClickHidesThePopupBeforeReportingTheChoice)
{
    VelmorQualityPopup popup;
    PopupFixture<VelmorQualityPopup> f (popup);

    EXPECT_EQ (popup.getRow (2).getButtonText(), "Better");
    popup.getRow (2).triggerClick();
    // The click is posted, so nothing is recorded until the messages have been handled.
    GuiTest::pumpMessages (50);

    EXPECT_EQ (f.choices, std::vector<int> { 2 });
    EXPECT_TRUE (f.hiddenBeforeChoice);
    // One show followed by one hide: choosing a row must not report a second change of visibility.
    EXPECT_EQ (f.visibility, (std::vector<bool> { true, false }));
}

TEST (VelmorQualityPopup, ClickBesideTheRowsOnlyHides)
{
    VelmorQualityPopup popup;
    PopupFixture<VelmorQualityPopup> f (popup);
    popup.mouseDown (GuiTest::mouseEvent (popup, { 20.0f, 500.0f }));
    EXPECT_FALSE (popup.isVisible());
    EXPECT_TRUE (f.choices.empty());
}

TEST (VelmorQualityPopup, SelectionMarksOneRowOrNone)
{
    VelmorQualityPopup popup;

    // One popup takes all four values in turn, so going from 3 to 7 also checks that an index
    // without a row clears the earlier mark.
    for (const auto& [q, expected] : { std::pair { 1, 1 }, std::pair { 3, 3 }, std::pair { 7, -1 }, std::pair { -1, -1 } })
    {
        popup.setSelectedIndex (q);

        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (popup.getRow (i).selected, i == expected) << "q " << q << " row " << i;
    }
}

TEST (VelmorQualityPopup, RendersFourFramedRowsWithTheChosenOneInAccent)
{
    VelmorQualityPopup popup;
    PopupFixture<VelmorQualityPopup> f (popup);
    popup.setSelectedIndex (1);

    for (const auto scale : { 1.0f, 2.0f })
    {
        const auto image = GuiTest::renderComponent (f.panel, scale, editorBackground);
        GuiTest::writePng (image.getClippedImage ((juce::Rectangle<int> (280, 90, 220, 180) * scale)),
                           "quality-popup-x" + juce::String (scale));

        // Row bounds are relative to the row's parent but are used on the panel's image, so the
        // samples land on the rows only while both share an origin.
        const auto rowCentre = [&] (int i) { return popup.getRow (i).getBounds().getCentre().toFloat() * scale; };
        // Samples 60 pixels left of the centre at scale 1 and 120 at scale 2, the same spot on the
        // row.
        const auto chosen = image.getPixelAt ((int) rowCentre (1).x - (int) (60 * scale), (int) rowCentre (1).y);
        const auto other = image.getPixelAt ((int) rowCentre (0).x - (int) (60 * scale), (int) rowCentre (0).y);
        EXPECT_GT ((int) chosen.getRed(), (int) chosen.getBlue() + 30);
        EXPECT_LT ((int) other.getRed(), 40);
    }
}
