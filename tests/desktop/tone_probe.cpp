// tone_probe: tells which of a few known test tones dominates a stretch of a raw recording.
//
//   tone_probe FILE RATE START DURATION FREQ...
//
// FILE holds signed 16-bit little-endian mono samples at RATE Hz, as `parec --raw` writes them.
// START is in seconds from the beginning of the file, or, when negative, from its end (so -1.5
// means "the last one and a half seconds"). The stretch is cut at the end of the file.
//
// Prints one line: "<rms dBFS> <tone>", where <tone> is the candidate frequency that holds most
// of the signal's energy, "silence" when the stretch is quieter than -50 dBFS, or "other" when no
// candidate holds at least 60 % of the energy (a mix, noise, or a tone we did not expect).
// Exit code 0 on success, 2 on bad arguments or an unreadable file.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <numbers>
#include <string>
#include <vector>

namespace {

// Power of one frequency over the block, normalised so that a full-scale sine of that frequency
// gives about its mean square (0.5): the Goertzel recurrence, which is one DFT bin at any
// frequency, not only at multiples of RATE / N.
double TonePower(const std::vector<double>& x, double freq, double rate) {
  const double w = 2.0 * std::numbers::pi * freq / rate;
  const double coeff = 2.0 * std::cos(w);
  double s1 = 0.0;
  double s2 = 0.0;
  for (double v : x) {
    const double s0 = v + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
  const double n = static_cast<double>(x.size());
  return 2.0 * power / (n * n);
}

bool ParseDouble(const char* text, double& out) {
  char* end = nullptr;
  out = std::strtod(text, &end);
  return end != text && *end == '\0' && std::isfinite(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::cerr << "usage: tone_probe FILE RATE START DURATION FREQ...\n";
    return 2;
  }
  double rate = 0;
  double start = 0;
  double duration = 0;
  if (!ParseDouble(argv[2], rate) || rate <= 0 || !ParseDouble(argv[3], start) ||
      !ParseDouble(argv[4], duration) || duration <= 0) {
    std::cerr << "tone_probe: bad RATE, START or DURATION\n";
    return 2;
  }
  std::vector<double> candidates;
  for (int i = 5; i < argc; ++i) {
    double f = 0;
    if (!ParseDouble(argv[i], f) || f <= 0 || f >= rate / 2) {
      std::cerr << "tone_probe: bad frequency " << argv[i] << "\n";
      return 2;
    }
    candidates.push_back(f);
  }

  std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
  if (!in) {
    std::cerr << "tone_probe: cannot read " << argv[1] << "\n";
    return 2;
  }
  // A recording still being written may end in half a sample: ignore that byte.
  const auto total = static_cast<long long>(in.tellg()) / 2;
  long long first = static_cast<long long>(std::llround(start * rate));
  if (start < 0) first += total;
  if (first < 0) first = 0;
  long long count = static_cast<long long>(std::llround(duration * rate));
  if (first + count > total) count = total - first;
  if (count < static_cast<long long>(rate / 20)) {
    std::cerr << "tone_probe: only " << (count > 0 ? count : 0) << " samples in that stretch\n";
    return 2;
  }

  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count) * 2);
  in.seekg(first * 2);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!in) {
    std::cerr << "tone_probe: short read from " << argv[1] << "\n";
    return 2;
  }
  std::vector<double> x(static_cast<std::size_t>(count));
  double meanSquare = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const auto raw = static_cast<std::int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    x[i] = raw / 32768.0;
    meanSquare += x[i] * x[i];
  }
  meanSquare /= static_cast<double>(x.size());
  const double db = meanSquare > 0 ? 10.0 * std::log10(meanSquare) : -200.0;

  std::string tone = "silence";
  if (db > -50.0) {
    tone = "other";
    double best = 0.0;
    for (double f : candidates) {
      const double p = TonePower(x, f, rate);
      if (p > best && p >= 0.6 * meanSquare) {
        best = p;
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", f);
        tone = buf;
      }
    }
  }
  std::printf("%.1f %s\n", db, tone.c_str());
  return 0;
}
