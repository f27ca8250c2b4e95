// Sprites' textures through the texture table: the runner installs them at start-up.
#pragma once

// Textures of sprites that hold bitmaps are made, preloaded and freed in the texture table; their
// owned frame entries are registered with the texture-handle table where they are made. Also
// installs the download seam (the HTTP layer's GET) and the instances' bounding-box marker.
void Sprite_UseTextureTable();
