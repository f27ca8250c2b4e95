// The texture table: every texture the runtime draws from is a slot addressed by a texture id
// (game data pages, textures made at run time, surface targets). Also the texture-page entries
// with the handles scripts hold for them, the embedded images of EMBI and the texture groups
// of TGIN, and the hook through which the renderer makes, binds and frees native textures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "format/texture_page_entry.h"
#include "host/game_image.h"

class CBitmap32;
struct RValue;

// ---------------------------------------------------------------------------------------------
// Native textures (the renderer's objects, opaque here)
// ---------------------------------------------------------------------------------------------

struct CNativeTexture;

// Filled on creation from image data or pixels: the allocated size, bits per pixel (32, or 16
// for format 11), 0, and the format code.
struct TextureInfoRecord {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerPixel = 0;
  int32_t reserved = 0;
  int32_t format = 0;
};

// What the table needs of the renderer's native textures. The renderer installs its own with
// Texture_SetNativeOps; until then a recording set stands in: it reads image headers, makes
// no GPU objects and counts what it is asked (TextureNative_Counts). Every member is set.
struct TextureNativeOps {
  // A "RAW " block or PNG stream of `size` bytes (the source must outlive the texture); null
  // when the data is not an image. `option` is bit 0 of a page's flags.
  CNativeTexture* (*createFromImageData)(const uint8_t* data, size_t size, TextureInfoRecord* info,
                                         bool option);
  // 32-bit pixels copied into a texture of the rounded-up size (info gets that size).
  CNativeTexture* (*createFromPixels)(const uint32_t* pixels, int32_t width, int32_t height,
                                      TextureInfoRecord* info);
  // An empty texture: flags 2 render target, 4 with depth, 8 the extra flag; format code.
  CNativeTexture* (*create)(int32_t width, int32_t height, uint32_t flags, int32_t format);
  // Replaces the pixels of a texture made by `create`; false when it cannot be uploaded.
  bool (*setPixels)(CNativeTexture* texture, const uint32_t* pixels, int32_t width,
                    int32_t height);
  // A page record's non-zero extra word: mip maps wanted, with that word kept in the texture.
  void (*setExtra)(CNativeTexture* texture, uint32_t extra);
  // The table records its id in the texture (debug messages).
  void (*setTextureId)(CNativeTexture* texture, int32_t id);
  // Makes the GPU copy now (prefetch, first bind); false when there is none afterwards.
  bool (*ensureGPU)(CNativeTexture* texture);
  // Drops the GPU copy (it is made again on next use).
  void (*releaseGPU)(CNativeTexture* texture);
  // A GPU copy exists now (made by a prefetch or by the first bind, and not dropped since).
  bool (*hasGPUCopy)(const CNativeTexture* texture);
  bool (*isRenderTarget)(const CNativeTexture* texture);
  void (*free)(CNativeTexture* texture);
};
// Null restores the recording set.
void Texture_SetNativeOps(const TextureNativeOps* ops);
const TextureNativeOps& Texture_NativeOps();

// What the recording set has been asked since the last reset.
struct TextureNativeCounts {
  int32_t created = 0;   // natives made (any kind)
  int32_t freed = 0;     // natives freed
  int32_t uploads = 0;   // GPU copies made (PNG sources decoded)
  int32_t released = 0;  // GPU copies dropped
  int32_t live = 0;      // made and not freed
};
const TextureNativeCounts& TextureNative_Counts();
void TextureNative_ResetCounts();

// ---------------------------------------------------------------------------------------------
// Texture table
// ---------------------------------------------------------------------------------------------

// One slot. Invariant: a slot that is not in use has no native texture; its id stays valid.
struct CTexture {
  CNativeTexture* native = nullptr;  // owned; null for a page that is not a readable image
  int32_t width = 0;                 // size the texture was made for
  int32_t height = 0;
  float texelWidth = 0.0f;  // 1 / allocated width
  float texelHeight = 0.0f;
  bool inUse = false;
};

// Creation: each takes the first free slot (lowest id first) or appends one; -1 on failure.
// Pages of the game data: the entry keeps its id even when the data is not an image.
int32_t Texture_CreateFromFileData(const uint8_t* data, size_t size, bool option);
// Exactly width x height x 4 bytes are 32-bit pixels; other sizes are encoded image data.
int32_t Texture_CreateFromPixels(int32_t width, int32_t height, const void* data, size_t size);
int32_t Texture_CreateFromBitmap(const CBitmap32* bitmap);
// Font glyph pages: each byte becomes a white pixel with that alpha.
int32_t Texture_CreateFromAlpha8(int32_t width, int32_t height, const uint8_t* alpha);
int32_t Texture_CreateFromEncoded(const uint8_t* data, size_t size);
// kind 1 and 2 select format codes 12 and 13, others 6; render targets get a depth buffer when
// the surface depth setting is on.
int32_t Texture_CreateEmpty(int32_t width, int32_t height, bool renderTarget, bool extraFlag,
                            int32_t kind);
int32_t Texture_CreateFromNative(CNativeTexture* native, int32_t width, int32_t height);
// The surface depth setting (surfaces own it).
void Texture_SetSurfaceDepth(bool on);

// Queries: an id out of range or not in use is absent (false, null, or 1.0 for the uv sizes).
bool Texture_Exists(int32_t id);
CTexture* Texture_GetEntry(int32_t id);
CNativeTexture* Texture_GetNativeTexture(int32_t id);
float Texture_GetUVWidth(int32_t id);
float Texture_GetUVHeight(int32_t id);
int32_t Texture_Count();  // slots, in use or not

// Frees the native texture and clears the in-use flag (the id stays in the table).
void Texture_Free(int32_t id);
// Runs the hook below (the surfaces, whose textures these are, unwind their target stack and
// forget their records), then frees every native texture, every slot, the page table, the entry
// handles and the groups.
void Texture_FreeAll();
void Texture_SetFreeAllHook(void (*hook)());
// Forgets every slot without freeing native textures (graphics start-up).
void Texture_FreeTable();
// Drops the GPU copy of every native texture (render targets only when asked).
void Texture_ReleaseNativeAll(bool includeRenderTargets);
// Makes the GPU copy of a texture now / drops it (made again on next use); nothing for an absent
// id. Each is a line of the texture debug log: grouped textures from level 1, others from 2.
void Texture_Prefetch(int32_t id);
void Texture_Flush(int32_t id);
// The texture's GPU copy exists; false for an absent id or a page that is not an image.
bool Texture_IsReady(int32_t id);
// The texture debug level (0 at start; texture_debug_messages sets it).
void Texture_SetDebugLevel(int32_t level);
int32_t Texture_GetDebugLevel();
// Hands the texture rows to the resource list (version-2 data registers them).
void Texture_InstallBuiltins();
// Do nothing for a valid id: GPU copies are made on first use.
void Texture_Preload(int32_t id);
void Texture_SetPriority(int32_t id, int32_t priority);

// ---------------------------------------------------------------------------------------------
// Texture-page entries and the handles scripts hold
// ---------------------------------------------------------------------------------------------

// CTexturePageEntry, the 22-byte record read in place, is a fact of the file layout.

// A handle names a slot of the entry table and the slot's generation; 0 is no entry. Scripts
// see it as a pointer-kind value that carries this number, never an address.
using TextureEntryHandle = uint64_t;

// Registers an entry made at run time (sprites, fonts, backgrounds built from bitmaps) where it
// is made, and forgets it with TextureEntry_Forget where it is freed. Game data entries are registered on their
// first TextureEntry_Handle.
TextureEntryHandle TextureEntry_Register(const CTexturePageEntry* entry);
void TextureEntry_Forget(const CTexturePageEntry* entry);
// The entry's handle, registering it when it has none.
TextureEntryHandle TextureEntry_Handle(const CTexturePageEntry* entry);
// The live entry a handle names, or null (stale, invented or malformed handles).
const CTexturePageEntry* TextureEntry_Resolve(TextureEntryHandle handle);
// A script value for an entry: a pointer-kind value holding its handle (-1 as a real for null).
void TextureEntry_ToValue(const CTexturePageEntry* entry, RValue* out);

// A script's texture argument: a number is a texture id (a loaded one names it; -1 and every
// other number name nothing); a pointer-kind value is an entry handle, naming the entry and,
// when its texture id is loaded, that texture; a pointer-kind value below 2^32 (no generation)
// is a texture id, as surface_get_texture gives it.
struct TextureArgument {
  int32_t texture = -1;                        // loaded texture id, or -1
  const CTexturePageEntry* entry = nullptr;  // live entry, or null
};
TextureArgument Texture_ResolveArgument(const RValue& value);
// The loaded texture of an entry (its 16-bit texture id), or -1.
int32_t TextureEntry_Texture(const CTexturePageEntry* entry);
// Whether an entry (or, without one, a texture id) would draw: its texture is loaded and has a
// native texture.
bool Texture_Drawable(const CTexturePageEntry* entry, int32_t texture);

// ---------------------------------------------------------------------------------------------
// Game data: pages (TXTR, TPAG), embedded images (EMBI), texture groups (TGIN)
// ---------------------------------------------------------------------------------------------

// Installs the TXTR, EMBI and TGIN chunk loaders and the table's start-up and shut-down steps.
void Texture_Install();
bool Texture_LoadTXTR(const ChunkView& chunk);
bool Texture_LoadEMBI(const ChunkView& chunk);
bool TextureGroup_LoadTGIN(const ChunkView& chunk);
// Page index -> texture id of the loaded pages.
const std::vector<int32_t>& Texture_PageIds();

struct EmbeddedImage {
  const char* name = nullptr;                // in the game data, or null
  const CTexturePageEntry* image = nullptr;  // in the game data, or null
};
// Exact name, or (substring mode) the first record whose name contains `name`.
const EmbeddedImage* EmbeddedImage_Find(const char* name, bool substring);
// Called right after an EMBI chunk has been read, so users can pick their images (null: none).
void Texture_SetEmbeddedImagesHook(void (*hook)());

struct TextureGroup {
  const char* name = nullptr;     // in the game data
  int32_t fileTextureCount = 0;   // ids taken from the file (page indices until remapped)
  std::vector<int32_t> textures;  // file ids, then the skeleton sprites' atlas textures
  std::vector<int32_t> sprites;
  std::vector<int32_t> skeletonSprites;
  std::vector<int32_t> fonts;
  std::vector<int32_t> tilesets;
};
const TextureGroup* TextureGroup_FindByName(const char* name);
const TextureGroup* TextureGroup_FindByTexture(int32_t id);
int32_t TextureGroup_Count();
const TextureGroup* TextureGroup_Get(int32_t index);
// Turns the file's texture ids (page indices inside the page table) into texture ids.
void TextureGroup_RemapTextureIds();

// What texture groups need of skeleton sprites (their owner installs it): the atlas page count
// of a sprite (0 without skeleton data) and the texture id of each page.
struct SkeletonPageOps {
  int32_t (*pageCount)(int32_t sprite);
  int32_t (*pageTexture)(int32_t sprite, int32_t page);
};
// Null: no sprite has skeleton data.
void TextureGroup_SetSkeletonPageOps(const SkeletonPageOps* ops);
