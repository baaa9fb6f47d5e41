// romlift_lzh_archive IMAGE ARCHIVE: wraps the stream that `romlift-pack compress` stores for
// IMAGE as the one member of an LZH archive, so that an independent extractor can be timed
// expanding the very stream the package tool expands.
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "encoder/lzh_archive.h"
#include "encoder/stream_encoder.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: romlift_lzh_archive IMAGE ARCHIVE\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << argv[1] << ": cannot read\n";
    return 1;
  }
  const std::vector<std::uint8_t> image{std::istreambuf_iterator<char>(in),
                                        std::istreambuf_iterator<char>()};
  const auto archive =
      romlift::encoder::lzhArchive("image.bin", image, romlift::encoder::encodeStream(image));
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(archive.data()),
            static_cast<std::streamsize>(archive.size()));
  if (!out.flush()) {
    std::cerr << argv[2] << ": cannot write\n";
    return 1;
  }
  return 0;
}
