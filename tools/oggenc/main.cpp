// tarnwick-oggenc: writes an Ogg Vorbis file of a sine tone, for test sounds and benchmarks.
//   tarnwick-oggenc OUT CHANNELS RATE FRAMES FREQ_LEFT FREQ_RIGHT AMPLITUDE
// Sample n of channel c is round(AMPLITUDE * sin(2 pi FREQ_c n / RATE)); a mono file uses
// FREQ_LEFT. Tests rebuild the same samples to compare the decoded sound with its source.
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

bool WritePage(FILE* f, const ogg_page& page) {
  return fwrite(page.header, 1, size_t(page.header_len), f) == size_t(page.header_len) &&
         fwrite(page.body, 1, size_t(page.body_len), f) == size_t(page.body_len);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 8) {
    fprintf(stderr, "usage: %s OUT CHANNELS RATE FRAMES FREQ_LEFT FREQ_RIGHT AMPLITUDE\n", argv[0]);
    return 2;
  }
  const int channels = atoi(argv[2]);
  const long rate = atol(argv[3]);
  const long frames = atol(argv[4]);
  const double freq[2] = {atof(argv[5]), atof(argv[6])};
  const double amplitude = atof(argv[7]);
  if (channels < 1 || channels > 2 || rate <= 0 || frames < 0) {
    fprintf(stderr, "tarnwick-oggenc: bad arguments\n");
    return 2;
  }
  FILE* f = fopen(argv[1], "wb");
  if (!f) {
    fprintf(stderr, "tarnwick-oggenc: cannot write %s\n", argv[1]);
    return 1;
  }

  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, channels, rate, 0.6f) != 0) {
    fprintf(stderr, "tarnwick-oggenc: encoder set-up failed\n");
    return 1;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 4711);

  ogg_packet header, comments, codebooks;
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  ogg_page page;
  bool ok = true;
  while (ogg_stream_flush(&os, &page) != 0) ok = ok && WritePage(f, page);

  const double kTwoPi = 6.283185307179586;
  long done = 0;
  bool eos = false;
  while (!eos) {
    long n = frames - done < 1024 ? frames - done : 1024;
    if (n > 0) {
      float** in = vorbis_analysis_buffer(&vd, int(n));
      for (long k = 0; k < n; ++k)
        for (int c = 0; c < channels; ++c) {
          double s = std::round(amplitude * std::sin(kTwoPi * freq[c] * double(done + k) / double(rate)));
          in[c][k] = float(s / 32768.0);
        }
      vorbis_analysis_wrote(&vd, int(n));
      done += n;
    } else {
      vorbis_analysis_wrote(&vd, 0);  // end of stream
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&vd, &packet)) {
        ogg_stream_packetin(&os, &packet);
        while (!eos && ogg_stream_pageout(&os, &page) != 0) {
          ok = ok && WritePage(f, page);
          if (ogg_page_eos(&page)) eos = true;
        }
      }
    }
    if (n <= 0 && !eos) {
      while (ogg_stream_flush(&os, &page) != 0) {
        ok = ok && WritePage(f, page);
        if (ogg_page_eos(&page)) eos = true;
      }
      eos = true;
    }
  }

  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  ok = fclose(f) == 0 && ok;
  if (!ok) fprintf(stderr, "tarnwick-oggenc: write failed\n");
  return ok ? 0 : 1;
}
