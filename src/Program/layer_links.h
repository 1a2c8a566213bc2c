#pragma once
// Where the program joins the layers: every hook a lower layer declares gets the higher layer's answer.

// Links the renderer and the sound system into Core, the application into the GUI, the game into the
// renderer and the application, and the frontend into the GUI and the application. Called first at
// start-up; calling it again changes nothing.
void link_layers();
