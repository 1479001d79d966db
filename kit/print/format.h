// Type-safe formatting into buffers and pool texts.
//
//   FormatWide(buffer, sizeof(buffer), u"%s: %r\n", name, status);
//
// The conversions: "%d" (signed), "%u", "%x" and "%X" (hex, upper-case digits both) take 32 bits,
// 64 with "l" or "L"; "%p" and "%r" take the pointer width, so x64 and IA32 print alike. "%s" is a
// text of the format's width, "%S" UCS-2 and "%a" ASCII (NULL prints "<null string>"); "%c" a
// character; "%g" a const EFI_GUID* as 8-4-4-4-12 hex; "%t" a const EFI_TIME* as
// "mm/dd/yyyy  hh:mm"; "%r" a status name; "%%" a "%". Flags "-" (left-justify), "+" and " "
// (sign of a signed decimal), "," (thousands separators), "0" (zero pad); a width and a
// ".precision" (minimum digits of a number, at most that many characters of a text) may be "*",
// taken from the next argument. "%X" and "%p" zero-pad to a given width.
//
// A literal format is checked at compile time against the arguments' types: a text for "%d", an
// integer for "%s", a missing or a left-over argument do not compile. A format known only at run
// time goes through RuntimeFormat(text); the engine then checks each argument as it prints
// (see format_engine.h).
#pragma once
#include "kit/base/type_traits.h"
#include "kit/print/format_arg.h"
#include "kit/print/format_engine.h"
#include "kit/print/format_syntax.h"

template <typename CHAR>
struct RUNTIME_FORMAT {
  const CHAR* Text;
};
constexpr RUNTIME_FORMAT<CHAR16> RuntimeFormat(const CHAR16* Text) { return {Text}; }
constexpr RUNTIME_FORMAT<CHAR8> RuntimeFormat(const CHAR8* Text) { return {Text}; }

// Never defined: a call to one of them during the compile-time check is the compile error, and
// its name says what is wrong.
void FormatArgumentDoesNotFitItsConversion();
void FormatHasMoreConversionsThanArguments();
void FormatHasMoreArgumentsThanConversions();

template <typename CHAR, typename... ARGS>
class CHECKED_FORMAT {
 public:
  consteval CHECKED_FORMAT(const CHAR* Format) : Text(Format) {
    constexpr FORMAT_ARG_KIND KINDS[] = {FormatArgKindOf<ARGS>()..., FORMAT_ARG_UNSUPPORTED};
    switch (CheckFormatArgs(Format, KINDS, sizeof...(ARGS))) {
      case FORMAT_CHECK_FITS: break;
      case FORMAT_CHECK_MISMATCH: FormatArgumentDoesNotFitItsConversion(); break;
      case FORMAT_CHECK_TOO_FEW: FormatHasMoreConversionsThanArguments(); break;
      case FORMAT_CHECK_TOO_MANY: FormatHasMoreArgumentsThanConversions(); break;
    }
  }
  constexpr CHECKED_FORMAT(RUNTIME_FORMAT<CHAR> Format) : Text(Format.Text) {}

  const CHAR* Text;
};

// The format parameter of a variadic printer: the arguments are deduced from the values alone.
// A printer of its own declares `WIDE_FORMAT<ARGS...> Format, const ARGS&... Args` and hands
// Format.Text and MakeFormatArgs(Args...) to an engine entry, as the ones below do.
template <typename... ARGS>
using WIDE_FORMAT = CHECKED_FORMAT<CHAR16, typename type_traits::TYPE_IDENTITY<ARGS>::TYPE...>;
template <typename... ARGS>
using NARROW_FORMAT = CHECKED_FORMAT<CHAR8, typename type_traits::TYPE_IDENTITY<ARGS>::TYPE...>;

// BufferSize in bytes. Returns the characters written, without the terminator; the text is cut
// silently at the buffer's end and always terminated (nothing is written when not even the
// terminator fits).
template <typename... ARGS>
UINTN FormatWide(CHAR16* Buffer, UINTN BufferSize, WIDE_FORMAT<ARGS...> Format,
                 const ARGS&... Args) {
  const auto list = MakeFormatArgs(Args...);
  return FormatWideV(Buffer, BufferSize, Format.Text, list.Args, list.Count);
}

template <typename... ARGS>
UINTN FormatNarrow(CHAR8* Buffer, UINTN BufferSize, NARROW_FORMAT<ARGS...> Format,
                   const ARGS&... Args) {
  const auto list = MakeFormatArgs(Args...);
  return FormatNarrowV(Buffer, BufferSize, Format.Text, list.Args, list.Count);
}

// Appends the formatted text to Text, a pool text or NULL, and returns the result (a pool text
// the caller frees). Size, when given, holds the byte size of Text's block (0 for NULL) and
// receives the new one; the block then grows by doubling and is reused while the result fits.
// Without Size every call makes an exact-size block. A block that is replaced is freed. When no
// memory is left, Text is freed as well, *Size becomes 0 and the result is NULL, so
// `Text = ConcatFormatted(&Size, Text, ...)` never leaks.
CHAR16* ConcatFormattedV(UINTN* Size, CHAR16* Text, const CHAR16* Format, const FORMAT_ARG* Args,
                         UINTN ArgCount);

template <typename... ARGS>
CHAR16* ConcatFormatted(UINTN* Size, CHAR16* Text, WIDE_FORMAT<ARGS...> Format,
                        const ARGS&... Args) {
  const auto list = MakeFormatArgs(Args...);
  return ConcatFormattedV(Size, Text, Format.Text, list.Args, list.Count);
}
