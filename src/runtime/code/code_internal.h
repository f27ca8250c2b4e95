// Internal seams between the code, script, link and error sources of this folder.
#pragma once

// Deletes the code table's blocks and restores the run-code setting.
void Code_ResetBlocks();
// Forgets every static struct reference held by blocks and scripts.
void Script_ResetTable();
