#pragma once

/** A linear ramp toward a target over a fixed number of samples, with the semantics of a
    float juce::SmoothedValue with linear smoothing: setTargetValue does nothing when the
    target is unchanged, jumps when the ramp length is 0 and otherwise glides from the
    current value; a ramp is moving while its countdown is above 0.

    A plain, trivially copyable value: the saturator's engine tuning copies saturators byte
    for byte. One thread at a time. */
class LinearRamp
{
public:
    /** Sets the ramp length in samples and jumps to the current target. */
    void reset (int numSteps) noexcept
    {
        stepsToTarget = numSteps;
        setCurrentAndTargetValue (target);
    }

    /** Jumps to v: value and target v, no ramp running. */
    void setCurrentAndTargetValue (float v) noexcept
    {
        current = target = v;
        countdown = 0;
    }

    /** Starts a ramp toward v (see the class comment). */
    void setTargetValue (float v) noexcept
    {
        if (v == target)
            return;

        if (stepsToTarget <= 0)
        {
            setCurrentAndTargetValue (v);
            return;
        }

        target = v;
        countdown = stepsToTarget;
        step = (target - current) / (float) countdown;
    }

    /** Advances one sample and returns the new value (the target once the ramp ends). */
    float getNextValue() noexcept
    {
        if (countdown <= 0)
            return target;

        --countdown;

        if (countdown > 0)
            current += step;
        else
            current = target;

        return current;
    }

    bool isSmoothing() const noexcept { return countdown > 0; }
    float getCurrentValue() const noexcept { return current; }
    float getTargetValue() const noexcept { return target; }
    int getStepsToTarget() const noexcept { return stepsToTarget; }
    int getCountdown() const noexcept { return countdown; }

private:
    float current = 0.0f;
    float target = 0.0f;
    int countdown = 0;
    float step = 0.0f;
    int stepsToTarget = 0;
};
