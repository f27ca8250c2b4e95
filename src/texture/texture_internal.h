// Shared between the files of the texture table.
#pragma once

// Forget the loaded pages, embedded images and groups (shut-down).
void TexturePages_Reset();
// Forget every entry handle (shut-down).
void TextureEntry_Reset();
