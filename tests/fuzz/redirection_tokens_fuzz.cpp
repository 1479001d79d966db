// Fuzz target: the redirection tokens of a command line (Application/Shell/runner/
// redirection_tokens.cpp).
//
// The input is a command line, a byte a character. The scanner must answer yes, "given twice" or
// "bad target" and nothing else; it cuts the line to a prefix of itself, at a token or at its
// end; on success every target is a non-empty piece of the line that follows a token of its
// stream and kind after blanks (and a double quote, for a quoted one), an unquoted target holds
// no blank, no stream has both a file and a variable, and the cut line is left with no token
// outside quotes but the alternatives the search passes over. Quote blanking keeps the length,
// the quotes and everything outside them.
#include <cstdint>
#include <string>

#include "Application/Shell/runner/redirection_tokens.h"
#include "tests/fuzz/shell_fuzz_firmware.h"

namespace {

using shell_fuzz::Finding;

struct TOKEN {
  const char16_t* Text;
  REDIRECTED_STREAM Stream;
  bool ToVariable;
};

constexpr TOKEN TOKENS[] = {
    {u" 2>>v ", REDIRECTED_STDERR, true},  {u" 1>>v ", REDIRECTED_STDOUT, true},
    {u" >>v ", REDIRECTED_STDOUT, true},   {u" >v ", REDIRECTED_STDOUT, true},
    {u" 1>>a ", REDIRECTED_STDOUT, false}, {u" 1>> ", REDIRECTED_STDOUT, false},
    {u" >> ", REDIRECTED_STDOUT, false},   {u" >>a ", REDIRECTED_STDOUT, false},
    {u" 1>a ", REDIRECTED_STDOUT, false},  {u" >a ", REDIRECTED_STDOUT, false},
    {u" 2>> ", REDIRECTED_STDERR, false},  {u" 2>v ", REDIRECTED_STDERR, true},
    {u" 1>v ", REDIRECTED_STDOUT, true},   {u" 2>a ", REDIRECTED_STDERR, false},
    {u" 2> ", REDIRECTED_STDERR, false},   {u" 1> ", REDIRECTED_STDOUT, false},
    {u" > ", REDIRECTED_STDOUT, false},    {u" < ", REDIRECTED_STDIN, false},
    {u" <a ", REDIRECTED_STDIN, false},    {u" <v ", REDIRECTED_STDIN, true},
};

// The plain reading of quote blanking: between an unescaped quote and the next, blanks.
std::u16string Blanked(const std::u16string& Text) {
  std::u16string out = Text;
  bool inside = false;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == u'^' && i + 1 < out.size() && out[i + 1] == u'"') {
      if (inside) out[i] = out[i + 1] = u' ';
      ++i;
    } else if (out[i] == u'"') {
      inside = !inside;
    } else if (inside) {
      out[i] = u' ';
    }
  }
  return out;
}

// Whether Target can be the target of a token of Stream's kind somewhere in Line.
bool FollowsToken(const std::u16string& Line, const std::u16string& Searchable,
                  const std::u16string& Target, REDIRECTED_STREAM Stream, bool ToVariable) {
  for (const TOKEN& token : TOKENS) {
    if (token.Stream != Stream || token.ToVariable != ToVariable) continue;
    const std::u16string text = token.Text;
    for (size_t at = Searchable.find(text); at != std::u16string::npos;
         at = Searchable.find(text, at + 1)) {
      size_t start = at + text.size();
      while (start < Line.size() && Line[start] == u' ') ++start;
      if (start < Line.size() && Line[start] == u'"') ++start;
      if (Line.compare(start, Target.size(), Target) == 0) return true;
    }
  }
  return false;
}

int FuzzRedirectionTokens(const uint8_t* Data, size_t Size) {
  shell_fuzz::Start();
  std::u16string line;
  for (size_t i = 0; i < Size; ++i)
    if (Data[i] != 0) line += static_cast<char16_t>(Data[i]);

  std::u16string blanked = line;
  BlankOutQuotes(blanked.data());
  if (blanked != Blanked(line)) Finding("quote blanking differs from the plain reading");

  std::u16string cut = line;
  std::u16string copy(line.size() + 1, u'\0');
  REDIRECTION_TARGETS targets;
  const EFI_STATUS status = FindRedirectionTargets(cut.data(), copy.data(), &targets);
  cut.resize(std::char_traits<char16_t>::length(cut.c_str()));
  if (status != EFI_SUCCESS && status != EFI_NOT_FOUND && status != EFI_INVALID_PARAMETER)
    Finding("an answer other than yes, twice or bad");
  if (line.compare(0, cut.size(), cut) != 0) Finding("the cut line is no prefix of the line");
  if (cut.size() < line.size() && line[cut.size()] != u' ') Finding("a cut not at a blank");
  if (status != EFI_SUCCESS) {
    for (const REDIRECTION_TARGET& target : targets.Stream)
      if (target.File != nullptr || target.Variable != nullptr) Finding("targets of a refusal");
    return 0;
  }

  const char16_t* copy_start = copy.data();
  const char16_t* copy_end = copy_start + copy.size();
  bool redirected = false;
  for (UINTN stream = 0; stream < REDIRECTED_STREAM_COUNT; ++stream) {
    const REDIRECTION_TARGET& target = targets.Stream[stream];
    if (target.File != nullptr && target.Variable != nullptr) Finding("a file and a variable");
    if (stream == REDIRECTED_STDIN && target.Append) Finding("an input that appends");
    for (bool variable : {false, true}) {
      const CHAR16* text = variable ? target.Variable : target.File;
      if (text == nullptr) continue;
      redirected = true;
      if (text < copy_start || text >= copy_end) Finding("a target outside the working copy");
      const std::u16string value(text);
      if (value.empty()) Finding("an empty target");
      const bool quoted = text > copy_start && text[-1] == u'"';
      if (!quoted && value.find(u' ') != std::u16string::npos) Finding("a blank in a target");
      if (!FollowsToken(line, Blanked(line), value, static_cast<REDIRECTED_STREAM>(stream),
                        variable))
        Finding("a target that follows no token of its kind");
    }
  }
  if (redirected != (cut.size() < line.size())) Finding("a cut without a target, or the reverse");

  // The cut line keeps no token, but for the alternatives " >>v " and " >v " behind " 1>>v ".
  const std::u16string rest = Blanked(cut);
  for (size_t row = 0; row < sizeof(TOKENS) / sizeof(TOKENS[0]); ++row) {
    if (row == 2 || row == 3) continue;
    if (rest.find(TOKENS[row].Text) != std::u16string::npos) Finding("a token left in the line");
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  return FuzzRedirectionTokens(Data, Size);
}
