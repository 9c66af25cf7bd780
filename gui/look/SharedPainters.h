#pragma once

/** The painters every component of the editor draws with: text fitting and tracking,
    grain, cached rounded surfaces, the limit marker, dithered shades, inset display
    panels, the filter-type icons and the small layout helpers. */

#include "BevelledMarker.h"
#include "DisplayPanel.h"
#include "DitheredShade.h"
#include "EqTypeIcon.h"
#include "GrainTexture.h"
#include "PainterUnits.h"
#include "RoundedSurface.h"
#include "TextPainters.h"
