// Sprites' textures through the texture table: the runner installs them at start-up.
#pragma once

// Textures of sprites that hold bitmaps are made, preloaded and freed in the texture table; their
// owned frame entries are registered with the texture-handle table where they are made.
void Sprite_UseTextureTable();
