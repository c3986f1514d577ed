/*
 * Turns a clip's samples into a complete Ogg Vorbis stream in memory. Samples enter the analysis
 * state in blocks, come out as packets, are gathered into pages by the Ogg stream, and each
 * finished page's header and body are appended to the returned bytes. Settings the encoder turns
 * down give an empty vector.
 */
#pragma once
// Ogg Vorbis bytes of a clip, made with the reference encoder, so decoding tests need no sound
// files checked in (and the fuzzing seeds are made the same way).
#include <vorbis/vorbisenc.h>

#include <cstdlib>
#include <vector>

#include "platform/audio/AudioClip.h"

namespace km::test {

inline std::vector<unsigned char> EncodeOgg(const AudioClip& clip, float quality = 0.2f) {
  std::vector<unsigned char> out;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, clip.channels, clip.sampleRate, quality) != 0) {
    vorbis_info_clear(&vi);
    return out;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 1);
  auto put = [&out](const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
  };
  ogg_packet header, comments, codebooks;
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  // Flushing closes the page after the three header packets even if it is not full, so the audio
  // starts on a fresh page as the format requires.
  ogg_page page;
  while (ogg_stream_flush(&os, &page)) put(page);

  const size_t frames = clip.Frames();
  // The <= allows one extra round: 2500 frames go in as 1024, 1024 and 452, then n is 0, which
  // marks the end and lets the encoder release its last blocks.
  for (size_t done = 0; done <= frames;) {
    const size_t n = std::min<size_t>(1024, frames - done);
    if (n == 0) {
      vorbis_analysis_wrote(&vd, 0);  // the end of the stream
    } else {
      float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (size_t f = 0; f < n; ++f)
        for (int c = 0; c < clip.channels; ++c) buffer[c][f] = clip.samples[(done + f) * clip.channels + c];
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&vd, &packet)) {
        ogg_stream_packetin(&os, &packet);
        while (ogg_stream_pageout(&os, &page)) put(page);
      }
    }
    if (n == 0) break;
    done += n;
  }
  while (ogg_stream_flush(&os, &page)) put(page);
  // The info goes last, since the analysis state set up from it still points to it.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

}  // namespace km::test
