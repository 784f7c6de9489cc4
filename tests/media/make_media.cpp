// Writes one short sample of each kind named on the command line into a folder, for the desktop
// tests: brellow_make_media DIR EXT... gives DIR/sample.EXT (a 440 Hz tone, with a test picture
// for the video kinds; a few piano notes for MIDI; a square-wave tune for MOD).
#include <filesystem>
#include <iostream>

#include "tests/media/MediaFiles.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: brellow_make_media DIR EXT...\n";
    return 2;
  }
  try {
    brellow::test::MediaFolder made;
    const std::filesystem::path dir = argv[1];
    for (int i = 2; i < argc; ++i) {
      const std::string ext = argv[i];
      std::filesystem::copy_file(made.Sample(ext), dir / ("sample." + ext),
                                 std::filesystem::copy_options::overwrite_existing);
    }
  } catch (const std::exception& e) {
    std::cerr << "brellow_make_media: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
