// What the runner's entry plugs into the host before it runs: the renderer, drawing, fonts,
// audio, sequences, skeleton sprites and instances, physics, cameras, the frame drawing, particles, the
// debugger link and the store services.
#pragma once

// Installs every subsystem's hooks, once per process, in the order they build on each other.
// The game module is the entry's own choice and is not part of it.
void Runner_InstallSubsystems();
