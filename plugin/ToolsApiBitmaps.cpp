// The plug-in's bitmap resources. Each is drawn from a small description:
// a see-through background (the colour of the bottom-left pixel, which the
// IDE masks out), a disc of the command's colour and a light mark on it
// that tells the commands apart (a play arrow for the analyses, with one,
// two or three bars for project, module and quick module; a square for
// stop; a cog-like ring for options; an "i" for About, a "?" for help).
#include <array>
#include <string>

#include "plugin/ToolsApi.h"

namespace kiv {

namespace {

constexpr ide::TColor kSeeThrough = 0xFF00FF;
constexpr ide::TColor kMarkColor = 0xFFFFFF;

enum class TMark { Logo, Play, Stop, Ring, Info, Question };

struct TBitmapResource {
  std::string_view Name;
  int Size;
  ide::TColor DiscColor;
  TMark Mark;
  int Bars;  // bars under a play arrow
};

constexpr std::array<TBitmapResource, 9> kResources = {{
    {"KIV16", 16, 0x8B4513, TMark::Logo, 0},
    {"KIVANALYZE", 16, 0x228B22, TMark::Play, 0},
    {"KIVANALYZE2", 16, 0x228B22, TMark::Play, 1},
    {"KIVANALYZE3", 16, 0x32CD32, TMark::Play, 2},
    {"KIVSTOP", 16, 0x2222B2, TMark::Stop, 0},
    {"KIVOPTIONS", 16, 0x696969, TMark::Ring, 0},
    {"KIVABOUT", 16, 0xB48246, TMark::Info, 0},
    {"KIVHELP", 16, 0xB48246, TMark::Question, 0},
    {"KIV24", 24, 0x8B4513, TMark::Logo, 0},
}};

// Whether the pixel (X, Y) of a Size-square belongs to the mark, in a grid
// scaled to 16 units.
bool InMark(TMark Mark, int X, int Y, int Size) {
  const int U = X * 16 / Size;
  const int V = Y * 16 / Size;
  switch (Mark) {
    case TMark::Logo:  // a "K"
      return (U >= 5 && U <= 6 && V >= 4 && V <= 11) || (U >= 7 && U <= 10 && (U - 7 == 7 - V || U - 7 == V - 8));
    case TMark::Play:
      return U >= 6 && U <= 10 && V >= 4 && V <= 11 && (U - 6) * 2 <= 7 - (V > 7 ? V - 8 : 7 - V) * 2 + 1;
    case TMark::Stop:
      return U >= 5 && U <= 10 && V >= 5 && V <= 10;
    case TMark::Ring: {
      const int DX = U * 2 - 15, DY = V * 2 - 15;
      const int D = DX * DX + DY * DY;
      return D >= 16 && D <= 49;
    }
    case TMark::Info:
      return U >= 7 && U <= 8 && ((V >= 3 && V <= 4) || (V >= 6 && V <= 12));
    case TMark::Question:
      return (V >= 3 && V <= 4 && U >= 5 && U <= 10) || (U >= 9 && U <= 10 && V >= 5 && V <= 7) ||
             (U >= 7 && U <= 8 && V >= 7 && V <= 9) || (U >= 7 && U <= 8 && V >= 11 && V <= 12);
  }
  return false;
}

ide::TBitmap Draw(const TBitmapResource& Resource) {
  ide::TBitmap Bitmap;
  Bitmap.Name = std::string(Resource.Name);
  Bitmap.Width = Resource.Size;
  Bitmap.Height = Resource.Size;
  Bitmap.Pixels.assign(static_cast<std::size_t>(Resource.Size * Resource.Size), kSeeThrough);
  const int Twice = Resource.Size;  // the disc's centre and radius, doubled
  for (int Y = 0; Y < Resource.Size; ++Y) {
    for (int X = 0; X < Resource.Size; ++X) {
      const int DX = X * 2 + 1 - Twice, DY = Y * 2 + 1 - Twice;
      if (DX * DX + DY * DY > (Twice - 2) * (Twice - 2)) continue;
      const int V = Y * 16 / Resource.Size;
      const bool Bar = Resource.Bars > 0 && V >= 12 && V <= 13 && X * 16 / Resource.Size >= 4 &&
                       X * 16 / Resource.Size < 4 + 4 * Resource.Bars;
      Bitmap.Pixels[static_cast<std::size_t>(Y * Resource.Size + X)] =
          InMark(Resource.Mark, X, Y, Resource.Size) || Bar ? kMarkColor : Resource.DiscColor;
    }
  }
  return Bitmap;
}

}  // namespace

ide::TBitmap LoadResourceBitmap(std::string_view Name) {
  for (const TBitmapResource& Resource : kResources) {
    if (Resource.Name == Name) return Draw(Resource);
  }
  throw ide::Exception("Resource " + std::string(Name) + " not found");
}

}  // namespace kiv
