// The constant table's side of a pass: its hooks into the host (the last game's version and
// Steam flags, option constants, the message box, the operating-system constants), the built-in
// constants registered at each pass's start, and the game options' constants at preparation.
#pragma once

// Installs the hooks and the preparation step (once per process; safe to call again).
void ConstantLink_Install();
// Remembers the loaded header's version and Steam flags for the next pass's registration
// (called before the loader's tables are freed).
void ConstantLink_RememberHeader();
// Forgets the remembered flags (process start, tests).
void ConstantLink_Reset();
