#pragma once
// The exception log: a small UTF-8 text file describing an unexpected
// exception, written from inside an exception handler. Nothing here ever
// throws.
#include <string>
#include <string_view>

namespace kiv {

// Writes the log for Text to FileName (a path text): an empty line, a line
// of 25 "=", Text (one line per line of Text), the calling thread's context
// text when it is not empty, the separator again and an empty line; for an
// empty Text only one empty line. Lines end in CR LF; the text is UTF-8
// without a byte-order mark.
//
// An existing file is never overwritten: when FileName is taken, the log
// goes to the first free name with "_2", "_3", ... before the extension.
// Returns the native path of the file written, or the empty text when no
// file could be written.
std::string WriteErrorLog(std::string_view Text, std::string_view FileName) noexcept;

// Writes the log for Text into the folder Quibrex\Lintwright of the user's
// application data folder (created when missing), named "KIV", the current
// time stamp (FormatTimeStamp) and ".txt". When there is no application
// data folder the name is relative and the file lands in the current
// directory. Returns what WriteErrorLog returns.
std::string WriteExceptionLog(std::string_view Text) noexcept;

}  // namespace kiv
