#pragma once

/*  The saturator's drive mappings, in double precision; stateless, any thread.

    baseDriveCurve is the polynomial core: 0.675 a^2 (1 + 0.16 a^2) (1 - (0.24 - 0.16 b) b^2)
    with a the clamped knob and b = clamp(4 (a - 0.75), 0, 1), flattening the top quarter.
    driveCurve lifts the last 0.17 of the knob again, from 0 at knob 0 to 0.864432 at 1.
    driveCompensationCurve maps the effective drive to the wet share of the non-Fat styles,
    (1.104 - 0.30912 r) d with r the drive relative to baseDriveCurve(0.92). */

/** Polynomial core of the drive mapping; 0 at 0, 0.72036 at 1. */
double baseDriveCurve (double knob) noexcept;

/** Effective drive of a drive knob in 0..1 (never above 1). */
double driveCurve (double knob) noexcept;

/** Wet share of the non-Fat styles for an effective drive. */
double driveCompensationCurve (double drive) noexcept;
