#pragma once
// The picture's two gamma inputs, 2D (the GUI and the image as a whole) and 3D (the scene), written by
// the player's settings from their brightness values and read by the frame's post effects. 1 is neutral.
extern float gamma_values[2];
