#pragma once
// The sound system's answers to what Core asks of it: the program calls it once at start-up.

// Sets the scene activation's activated hook: the master channel group back to full volume (nothing
// while there is no sound system).
void link_sound();
