#pragma once

#include "support/HostGestureRecorder.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** What a host heard, by parameter id: "begin mb3_threshold", "value mb3_threshold", ... */
namespace HostEventLog
{
    inline juce::String idOf (juce::AudioProcessor& processor, int index)
    {
        if (auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*> (processor.getParameters()[index]))
            return p->paramID;

        return juce::String (index);
    }

    /** The events of one kind (or all, with kinds empty), as "kind id", in order. */
    inline juce::StringArray describe (juce::AudioProcessor& processor, const GuiTest::HostGestureRecorder& host,
                                       std::initializer_list<GuiTest::HostGestureRecorder::Kind> kinds = {})
    {
        using Kind = GuiTest::HostGestureRecorder::Kind;
        juce::StringArray lines;

        for (const auto& e : host.events)
        {
            if (kinds.size() != 0 && std::find (kinds.begin(), kinds.end(), e.kind) == kinds.end())
                continue;

            const auto* word = e.kind == Kind::begin ? "begin " : (e.kind == Kind::end ? "end " : "value ");
            lines.add (word + idOf (processor, e.parameterIndex));
        }

        return lines;
    }

    /** The gestures (begin and end only), joined by ", ". */
    inline juce::String gestures (juce::AudioProcessor& processor, const GuiTest::HostGestureRecorder& host)
    {
        using Kind = GuiTest::HostGestureRecorder::Kind;
        return describe (processor, host, { Kind::begin, Kind::end }).joinIntoString (", ");
    }
}
