// Connects input to the host: the message pump, the window's size and surface placement, the
// frame's input stages, and the instances the keyboard and mouse passes reach.
#pragma once

// Installs input's hooks and the frame loop's input stages (start-up, each pass).
void InputLink_Install();
