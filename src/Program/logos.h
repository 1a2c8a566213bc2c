#pragma once
// The logo screen the program shows while the game's data package loads.
class application_t;

// Shows the logo scene while "kelodrav_data.bin" loads, then waits for the logo sequence to end
// (unless logos are skipped, or there is no logo scene or no logo sequence in it).
void run_logos(application_t& app);

// The progress callback of package_load while the logos show: polls input, updates the loading
// overlay, renders; while the render fails it waits in 100 ms steps, pumping messages.
void loading_tick(void* application);
