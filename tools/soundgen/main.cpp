// kotamoto-sounds DIR: renders every generated sound of the game (music, engine recordings,
// skid and road loops) and writes each as 16-bit WAV into DIR, "/" in names becoming "_".
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "content/audio/GeneratedSounds.h"
#include "platform/audio/AudioClip.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kotamoto-sounds DIR\n");
    return 2;
  }
  std::filesystem::path dir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  km::content::RegisterSounds();
  int written = 0;
  for (const std::string& name : km::AudioClips::GeneratorNames()) {
    auto clip = km::AudioClips::FindNow(name);
    if (!clip) continue;
    std::string file = name;
    for (char& c : file)
      if (c == '/' || c == '\\') c = '_';
    auto bytes = km::AudioClips::EncodeWav(*clip);
    std::ofstream out(dir / (file + ".wav"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::fprintf(stderr, "kotamoto-sounds: cannot write %s\n", (dir / (file + ".wav")).c_str());
      return 1;
    }
    std::printf("%-32s %6.2f s  %d ch  %d Hz\n", name.c_str(), clip->Length(), clip->channels, clip->sampleRate);
    ++written;
  }
  std::printf("%d sounds written to %s\n", written, dir.c_str());
  return 0;
}
