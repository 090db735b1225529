// The one question the cut scenes and pop-ups ask of the input: did a tap start now?
#pragma once

// True when a tap (mouse press or touch) began this frame.
bool TapBeganThisFrame();
