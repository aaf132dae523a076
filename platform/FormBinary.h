#pragma once
// Delphi's binary form format and its conversion to the text form that the
// class library writes for the same form ("object Form1: TForm1", two blanks
// of indentation per level, strings quoted with #NNN for the characters that
// cannot stand between quotes, long strings and binary data wrapped).
//
// The binary stream is the "TPF0" signature, optionally behind a 16-bit
// resource header, followed by one object: its flags byte (inherited, inline,
// child position), class and object names, its properties up to an end
// marker, its children up to an end marker. Damaged input never reads past
// the data, allocates what the data cannot hold, or recurses without bound:
// it gives an error text instead.
#include <cstddef>
#include <string>
#include <string_view>

namespace plat {

// A form file's bytes start with the binary signature, directly or behind a
// resource header.
bool IsBinaryForm(std::string_view Bytes);

struct TFormTextResult {
  bool Ok = false;
  std::string Text;   // UTF-8, lines ended by CR LF
  std::string Error;  // what is wrong and at which byte offset, when not Ok
};

// Objects, lists and collections nested deeper than this are refused.
inline constexpr int kMaxFormNesting = 512;

TFormTextResult BinaryFormToText(std::string_view Bytes);

}  // namespace plat
