// The JPEG reader over libjpeg's 6.2 interface, with a memory source that ends in an end marker.
// jpeglib.h expects size_t and FILE declared before it.
#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include "core/console.h"
#include "core/memory.h"
#include "image/codecs.h"

namespace {

constexpr const char* kTag = "Graphics_API\\JPEG_Main";

// A fatal libjpeg error jumps back to the decoder, which reports it and gives null: one bad file
// or download must not end the game.
struct JpegErrorManager {
  jpeg_error_mgr base;  // first, so libjpeg's pointer is also ours
  jmp_buf jump;         // the decoder's recovery point
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  char text[JMSG_LENGTH_MAX];
  cinfo->err->format_message(cinfo, text);
  DebugConsole->Print("JPEG_DecodeToRGBA :: %s\n", text);
  longjmp(err->jump, 1);
}

// Warnings (a corrupt or cut-off stream) go to the debug console, not to standard error.
void OutputMessage(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX];
  cinfo->err->format_message(cinfo, text);
  DebugConsole->Print("JPEG_DecodeToRGBA :: %s\n", text);
}

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

// At the end of the data the stream gets an end-of-image marker, so a truncated image finishes
// (with a warning) instead of waiting for bytes that never come.
boolean FillInputBuffer(j_decompress_ptr cinfo) {
  static const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};
  WARNMS(cinfo, JWRN_JPEG_EOF);
  cinfo->src->next_input_byte = kEndOfImage;
  cinfo->src->bytes_in_buffer = 2;
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
  jpeg_source_mgr* src = cinfo->src;
  while (count > long(src->bytes_in_buffer)) {
    count -= long(src->bytes_in_buffer);
    FillInputBuffer(cinfo);
  }
  if (count > 0) {
    src->next_input_byte += count;
    src->bytes_in_buffer -= size_t(count);
  }
}

}  // namespace

uint8_t* JPEG_DecodeToRGBA(const void* data, size_t size, int32_t* width, int32_t* height) {
  jpeg_decompress_struct cinfo;
  JpegErrorManager err;
  jpeg_source_mgr source;
  // Changed after the jump point and read after a jump: kept in memory.
  uint8_t* volatile pixels = nullptr;
  JSAMPLE* volatile row = nullptr;

  cinfo.err = jpeg_std_error(&err.base);
  err.base.error_exit = ErrorExit;
  err.base.output_message = OutputMessage;
  if (setjmp(err.jump) != 0) {
    jpeg_destroy_decompress(&cinfo);
    MemoryManager_Free(row);
    MemoryManager_Free(pixels);
    return nullptr;
  }
  jpeg_create_decompress(&cinfo);
  source.next_input_byte = static_cast<const JOCTET*>(data);
  source.bytes_in_buffer = data != nullptr ? size : 0;
  source.init_source = InitSource;
  source.fill_input_buffer = FillInputBuffer;
  source.skip_input_data = SkipInputData;
  source.resync_to_restart = jpeg_resync_to_restart;
  source.term_source = TermSource;
  cinfo.src = &source;

  // Tables-only streams come before the image; the end marker ends the loop at the data's end.
  int header = JPEG_HEADER_TABLES_ONLY;
  for (int i = 0; i < 64 && header == JPEG_HEADER_TABLES_ONLY; ++i)
    header = jpeg_read_header(&cinfo, FALSE);
  if (header != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&cinfo);
    return nullptr;
  }
  jpeg_calc_output_dimensions(&cinfo);
  const uint64_t w = cinfo.output_width;
  const uint64_t h = cinfo.output_height;
  const int components = cinfo.output_components;
  if (w == 0 || h == 0 || w > uint64_t{Codec_MaxImageSide} || h > uint64_t{Codec_MaxImageSide} ||
      w * h > uint64_t(Codec_MaxImagePixels) || (components != 1 && components != 3 && components != 4)) {
    DebugConsole->Print("JPEG_DecodeToRGBA :: image of %llu x %llu x %d not supported\n",
                        static_cast<unsigned long long>(w), static_cast<unsigned long long>(h),
                        components);
    jpeg_destroy_decompress(&cinfo);
    return nullptr;
  }
  jpeg_start_decompress(&cinfo);
  pixels = static_cast<uint8_t*>(MemoryManager_Alloc(w * h * 4, kTag, __LINE__, false));
  row = static_cast<JSAMPLE*>(MemoryManager_Alloc(w * uint64_t(components), kTag, __LINE__, false));
  if (pixels == nullptr || row == nullptr) ERREXIT1(&cinfo, JERR_OUT_OF_MEMORY, 0);
  uint8_t* out = pixels;
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW rows[1] = {row};
    if (jpeg_read_scanlines(&cinfo, rows, 1) != 1) ERREXIT(&cinfo, JERR_INPUT_EMPTY);
    const JSAMPLE* in = row;
    for (uint64_t x = 0; x < w; ++x, out += 4, in += components) {
      if (components == 1) {
        out[0] = out[1] = out[2] = in[0];
        out[3] = 255;
      } else if (components == 3) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
        out[3] = 255;
      } else {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
        out[3] = in[3];
      }
    }
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  MemoryManager_Free(row);
  *width = int32_t(w);
  *height = int32_t(h);
  return pixels;
}
