#pragma once
// The renderer's answers to what Core asks of it: the program calls it once at start-up.

// Sets the scene activation's render-settings hook: with an application, the view's fog and bloom go
// back to their defaults; without one, the bloom and post-colour constants do; the paint constant
// is set either way.
void link_render();
