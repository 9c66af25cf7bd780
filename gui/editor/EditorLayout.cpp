/*
 * Turns an editor size and two knob fractions into the rectangles, font heights and ring measures
 * that place the editor's children. compute() builds a fresh value in which later areas lean on
 * earlier ones: the attack and link knobs give the ring anchors, and these carry the captions of
 * the lower panel. placeBesideMeter() has to run on such a result, because it reads width, height,
 * meter, linkKnob and switchWidth.
 */
#include "EditorLayout.h"

#include "EditorSizeRules.h"

#include <cmath>

namespace
{
    int roundAwayInt (float x) noexcept { return (int) std::round (x); }
    // Cuts toward zero, which matters for negative positions: -13.3 becomes -13, not -14.
    int truncInt (float x) noexcept { return (int) x; }
}

EditorLayout EditorLayout::compute (int W, int H, float knobScale, float largeKnobScale)
{
    EditorLayout l;
    l.width = W;
    l.height = H;

    const auto w = (float) W;
    const auto u = [w] (float k) { return w * k; };
    const auto round = [] (float x) { return juce::roundToInt (x); };

    const auto lift = round (u (0.019f));
    // At W = 940 the lift is 18, so rowY (0.11f) is 103.4 - 18 = 85.4, cut to 85.
    const auto rowY = [&] (float k) { return truncInt (u (k) - (float) lift); };
    l.lift = lift;

    // Columns.
    const auto xa = truncInt ((float) roundAwayInt (u (0.697f)));
    const auto xb = truncInt ((float) roundAwayInt (u (0.835f)));
    const auto m = truncInt (w * knobScale);
    // The + 1 makes an odd sum round up: columns at 655 and 786 give 721, not 720.
    const auto mid = (xa + xb + 1) / 2;
    const auto medX = mid - m / 2;
    const auto labelW = truncInt (u (0.2f));
    const auto labelX2 = mid - labelW / 2;
    const auto L = truncInt (w * largeKnobScale);
    // Centres the large knob in the strip between column B and the right edge.
    const auto gainX = xb + (W - xb) / 2 - L / 2;
    const auto labelH = truncInt (u (0.0208333f));
    l.columnA = xa;
    l.columnB = xb;
    l.knobSize = m;
    l.largeKnobSize = L;
    l.labelWidth = labelW;
    l.labelHeight = labelH;

    // Fonts.
    l.titleFontHeight = u (0.031f);
    l.textFontHeight = u (0.021f);
    l.scaleLabelFontHeight = u (0.0147f);
    l.switchFontHeight = u (0.017f);
    l.captureFontHeight = u (0.0185f);
    l.stylePopupFontHeight = u (0.0165f);

    // Top bar.
    const auto s = round (u (0.03f));
    const auto barCentre = round (u (0.024f));
    // Centres the square buttons on barCentre: at W = 940, s = 28 and barCentre = 23 give y = 9.
    const auto y = round ((float) barCentre - 0.5f * (float) s);
    const auto xo = round (u (0.89f));
    const auto xp = round (u (0.942f));
    l.optionsButton = { xo, y, s, s };
    // Mirrors the power button about the options button, so rounding cannot make the two gaps
    // differ: 837 and 885 put help at 789.
    l.helpButton = { 2 * xo - xp, y, s, s };
    l.powerButton = { xp, y, s, s };

    // Labels and knobs.
    l.channelsLabel = { truncInt (u (0.564f)), rowY (0.11f), truncInt (u (0.12f)), labelH };
    // x is negative here: at W = 940 the 188 pixel wide box starts at -13, which puts its centre
    // at 81.
    l.thresholdLabel = { truncInt (u (-0.0142f)), rowY (0.09f), labelW, labelH };
    l.ratioLabel = { truncInt (u (0.12f)), rowY (0.09f), labelW, labelH };
    l.attackLabel = { truncInt (u (-0.021f)), rowY (0.2583333f), labelW, labelH };
    l.releaseLabel = { truncInt (u (0.115f)), rowY (0.2583333f), labelW, labelH };
    l.kneeLabel = { truncInt (u (0.25f)), rowY (0.11f), labelW, labelH };
    l.aheadLabel = { truncInt (u (0.249f)), rowY (0.2583333f), labelW, labelH };
    l.saturationLabel = { labelX2, rowY (0.11f), labelW, labelH };
    l.dryWetLabel = { labelX2, rowY (0.2583333f), labelW, labelH };
    l.linkLabel = { truncInt (u (0.525f)), rowY (0.2583333f), labelW, labelH };
    l.gainLabel = { xb, rowY (0.152f), W - xb, labelH };

    l.thresholdKnob = { 0, rowY (0.1f), L, L };
    l.ratioKnob = { truncInt (u (0.135f)), rowY (0.1f), L, L };
    l.attackKnob = { truncInt (u (0.014f)), rowY (0.2666667f), m, m };
    l.releaseKnob = { truncInt (u (0.149f)), rowY (0.2666667f), m, m };
    l.kneeKnob = { truncInt (u (0.285f)), rowY (0.12f), m, m };
    l.lookaheadKnob = { truncInt (u (0.285f)), rowY (0.2666667f), m, m };
    l.linkKnob = { truncInt (u (0.56f)), rowY (0.2666667f), m, m };
    l.saturationKnob = { medX, rowY (0.12f), m, m };
    l.dryWetKnob = { medX, rowY (0.2666667f), m, m };
    l.gainKnob = { gainX, rowY (0.17f), L, L };

    // Knob ring anchors.
    const auto attackCentre = (float) l.attackKnob.getX() + 0.5f * (float) l.attackKnob.getWidth();
    const auto lw = (float) l.linkKnob.getWidth();
    const auto pad = lw * 0.37288138f - lw * 0.022f;
    const auto q = 0.0225f * lw;
    l.ringPad = pad;
    l.ringGap = q;
    // Both anchors lie pad + q from the attack knob's centre. With W = 940 and knobs of 100
    // pixels, the centre is 63 and pad + q about 37.3, which gives 26 on the left and 100 on the
    // right.
    l.leftAnchor = truncInt ((float) roundAwayInt (attackCentre - pad - q));
    l.rightAnchor = std::round (pad + attackCentre + q);

    // AutoGain row under the gain knob.
    const auto capH = juce::jmax (round (u (0.028f)), 1);
    const auto capW = juce::jmax (round (u (0.064f)), 1);
    const auto togW = juce::jmax (round (u (0.044f)), 1);
    const auto togH = juce::jmax (round (u (0.0225f)), 1);
    const auto gap = juce::jmax (round (u (0.008f)), 2);
    // Capture face, gap and toggle are centred under the gain knob as one group, so a change to
    // one width shifts both.
    const auto rowX = l.gainKnob.getWidth() / 2 + l.gainKnob.getX() - (togW + gap + capW) / 2;
    const auto autoRowY = round (u (0.006f)) + l.gainKnob.getBottom();
    l.autoGainCaptureFace = { rowX, autoRowY, capW, capH };
    l.autoToggle = { rowX + capW + gap, autoRowY + (capH - togH) / 2, togW, togH };

    // Meter and style button.
    const auto meterX = roundAwayInt (u (0.415f));
    // The lift comes off after rounding, unlike in rowY. At W = 948, 118.5 becomes 119, where
    // juce::roundToInt would give 118.
    const auto meterY = truncInt ((float) roundAwayInt (u (0.125f))) - lift;
    const auto meterW = roundAwayInt (u (0.119f));
    const auto meterH = truncInt ((float) roundAwayInt (u (0.268f)));
    l.meter = { meterX, meterY, meterW, meterH };

    // 0.045 lw is twice q, so the switch is as wide as the ring plus its gap on both sides. A 100
    // pixel knob gives 74.68, so 75.
    l.switchWidth = juce::jmax (round (2.0f * pad + 0.045f * lw), 32);
    const auto ce = round (u (0.423f));
    const auto cj = round (u (0.549f));
    // Depends on switchWidth, so that has to be set first. With W = 940 and a 75 pixel switch: 118
    // - 67 + 3 = 54.
    const auto styleW = juce::jmax (round ((float) (cj - ce) - (float) (xa - cj - l.switchWidth + 3) + u (0.0031914893f)), 1);
    const auto styleX = ce + (cj - styleW - ce) / 2;
    const auto styleH = round (u (0.032f));
    const auto styleOffset = round (((float) styleH - u (0.0031914893f)) * 0.035f);
    // Centres the face on the knee label's row, moved down by styleOffset, which is 1 pixel at W =
    // 940.
    l.styleFace = { styleX, l.kneeLabel.getHeight() / 2 + styleOffset + l.kneeLabel.getY() - styleH / 2, styleW, styleH };

    // Overlays and top-bar areas.
    const auto topBar = round (u (0.048f));
    l.overlay = { 0, topBar, W, juce::jmax (juce::jmin (EditorSizeRules::heightForWidth (W, false), H) - topBar, 1) };

    const auto aboutX = round (u (0.02f));
    const auto aboutH = round (u (0.038f));
    // The right edge is rounded before the width is taken from it. At W = 940 it stays at 260,
    // just left of the preset selector at 263.
    l.aboutArea = { aboutX, round ((float) barCentre - 0.5f * (float) aboutH), juce::jmax (round (u (0.27679002f)) - aboutX, 1),
                    aboutH };
    l.presetSelector = { round (u (0.28f)), round (u (0.0069999993f)), round (u (0.44f)), round (u (0.034f)) };

    // Lower-panel headings.
    const auto headingY = round (u (0.396f));
    const auto headingH = round (u (0.036f));
    l.sidechainFoldArea = { round (u (0.008888889f)), headingY, round (u (0.031111112f)), headingH };
    l.sidechainEqTab = { round (u (0.04f)), headingY, round (u (0.14222223f)), headingH };
    l.multibandTab = { round (u (0.18333334f)), headingY, round (u (0.13444445f)), headingH };

    // Lower panel, left column under the attack knob.
    const auto cx = l.attackKnob.getX();
    const auto cw = l.attackKnob.getWidth();
    // Rows made with this helper are not raised by the lift, unlike those of the compressor panel.
    const auto at = [&] (float k) { return truncInt ((float) roundAwayInt (u (k))); };
    l.modeLabel = { cx, at (0.445f), cw, at (0.0208333f) };
    l.sourceLabel = { cx, at (0.5933333f), cw, at (0.0208333f) };
    l.detectorModeKnob = { cx, at (0.455f), cw, cw };
    l.sidechainMixKnob = { cx, at (0.6016667f), cw, cw };

    const auto sw = at (0.052f);
    const auto sh = at (0.02f);
    const auto i1 = at (0.0165f);
    const auto i2 = at (0.01f);
    const auto y1 = at (0.563f);
    const auto y2 = at (0.7096667f);
    const auto right = truncInt (l.rightAnchor);
    // The captions mirror each other: the left one starts i1 before the left anchor and the right
    // one ends i1 past the right anchor.
    l.rmsLabel = { l.leftAnchor - i1, y1, sw, sh };
    l.peakLabel = { right - sw + i1, y1, sw, sh };
    l.intLabel = { l.leftAnchor - i2, y2, sw, sh };
    l.extLabel = { right - sw + i2, y2, sw, sh };

    // Spectrum analyzer: its plot (0.01..0.99 of its width, 0.08..0.92 of its height) runs
    // from the release knob's ring to the right margin and from the "Mode" label to the
    // centre of the "Int" and "Ext" labels.
    const auto margin = round (u (0.031f));
    const auto plotLeft = (float) l.releaseKnob.getX() + 0.5f * (float) l.releaseKnob.getWidth() - pad - q;
    // The factor is 1 / 0.98, since the plot covers 98 % of the component. With W = 940 and 100
    // pixel knobs, a plot of 758.3 pixels needs a width of 774.
    const auto analyzerW = juce::jmax (round (((float) W - (float) margin - plotLeft) * 1.0204082f), 1);
    const auto analyzerX = round ((float) W - (float) margin - 0.99f * (float) analyzerW);
    const auto c = (float) sh * 0.5f + (float) y2;
    const auto e = u (0.00826875f);
    // The factor is 1 / 0.84, the plot's share of the height. The plot's bottom lies e below the
    // caption centre c, and analyzerY is solved from that same point.
    const auto analyzerH = juce::jmax (round ((c + e - (u (0.004f) + (float) l.modeLabel.getY())) * 1.1904762f), 1);
    const auto analyzerY = round (c - (0.92f * (float) analyzerH - e));
    l.spectrumAnalyzer = { analyzerX, analyzerY, analyzerW, analyzerH };

    const auto folded = EditorSizeRules::heightForWidth (W, false);
    l.multibandView = { 0, folded, W, juce::jmax (EditorSizeRules::heightForWidth (W, true) - folded, 1) };

    return l;
}

void EditorLayout::placeBesideMeter (juce::Rectangle<float> bar, int zoomButtonTop)
{
    const auto ax = bar.getX(), ay = bar.getY(), aw = bar.getWidth(), ah = bar.getHeight();
    const auto c = juce::jmax (0.14f * aw, 3.0f);
    // For bars narrower than about 13 pixels the first term wins; wider ones get 0.7 of their
    // width. Floor here and ceil below round outwards, so no fraction of the margin is lost.
    const auto left = std::floor (ax - juce::jmax (c * 1.7320508f + 4.0f, 0.7f * aw));
    const auto top = std::floor (ay - c - 2.0f);
    const auto right = std::ceil (ax + aw + juce::jmax (0.18f * aw, 4.0f));
    const auto bottom = std::ceil (ay + ah + c + 2.0f);
    const auto x0 = juce::jmax ((int) left, 0);
    const auto y0 = juce::jmax ((int) top, 0);

    // Measured from the clamped origin, so the bar keeps its place in the editor even when the
    // slider is cut off at 0.
    limitBarArea = { ax - (float) x0, ay - (float) y0, aw, ah };
    // The slider ends at the zoom buttons or the editor's edge, whichever comes first, and keeps
    // at least one pixel each way.
    limitSlider = { x0, y0, juce::jmax (juce::jmin ((int) right, width) - x0, 1),
                    juce::jmax (juce::jmin ((int) bottom, zoomButtonTop, height) - y0, 1) };

    // The two channel switches overlap by 3 pixels, centred under the link knob's column.
    const auto t = bar.getY() - (float) meter.getY();
    // meter.getY() + t is the bar's top again, so the switches start close to it.
    const auto sy = juce::roundToInt (((float) meter.getHeight() - (float) width * 0.02f) * 0.006f + (float) meter.getY() + t - 1.5f);
    const auto h0 = juce::roundToInt (0.73f * (float) switchWidth);
    // A 75 pixel switch gives h0 = 55 and total = 61, split into 30 and 31. With the overlap the
    // pair covers 58 pixels.
    const auto total = h0 < 39 ? 44 : h0 + 6;
    const auto switchX = linkKnob.getWidth() / 2 + linkKnob.getX() - switchWidth / 2;
    stereoSwitch = { switchX, sy, switchWidth, total / 2 };
    midSideSwitch = { switchX, stereoSwitch.getBottom() - 3, switchWidth, total - total / 2 };
}
