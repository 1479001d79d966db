// The one search every flow statement of the script language makes: the line of the running
// script that closes or continues the calling statement's block (the "endif" of an "if", the
// "for" of an "endfor"), or the label of a `goto`, skipping blocks of the same kind nested
// between them.
#pragma once
#include "kit/list/list.h"
#include "support/command_registry/script_record.h"
#include "uefi/base.h"

// Looks from the line after Script's CurrentLine (in Walker's direction: ListNext or
// ListPrevious) for the line whose first word is EndWord at nesting depth 0, or, with a Label
// (colon included), the line whose first word is Label while no block that StartWord opens is
// left open. A line whose first word is StartWord opens one more block; one whose first word is
// EndWord closes one (the depth never goes below 0). Without a Label the search starts inside
// the calling line's own block (depth 1), with one at depth 0. With Wrap, once the walk reaches
// the end of the lines it goes on from the first line up to CurrentLine, which is never tested,
// keeping the depth it had.
//
// Words compare without regard to case; the first word of a line is what stands between its
// leading blanks or tabs and the next blank, trailing blanks and tabs dropped, as the runner sees
// it. On a match, unless CheckOnly, CurrentLine becomes the matching line or, with MoveAfter,
// the line Walker gives after it (for ListNext the lines' head when it was the last).
// FALSE for a NULL Script and when nothing matches.
BOOLEAN SeekMatchingLine(LIST_WALKER Walker, const CHAR16* EndWord, const CHAR16* StartWord,
                         const CHAR16* Label, SCRIPT_RECORD* Script, BOOLEAN MoveAfter,
                         BOOLEAN CheckOnly, BOOLEAN Wrap);

// The test of one line for SeekMatchingLine: updates *Depth by the line's first word and tells
// whether the line matches (setting CurrentLine as described there). A word longer than a line
// buffer's statement word that memory cannot be found to compare counts as no match.
BOOLEAN LineMatchStep(LIST_WALKER Walker, const CHAR16* EndWord, const CHAR16* StartWord,
                      const CHAR16* Label, SCRIPT_RECORD* Script, BOOLEAN MoveAfter,
                      BOOLEAN CheckOnly, SCRIPT_LINE* Line, UINT64* Depth);

// A blank or a tab: what may stand around a statement at a line's ends (the runner trims both).
BOOLEAN IsEdgeSpace(CHAR16 Character);

// Whether the statement word of Text is Word, without regard to case. The statement word
// stands past leading blanks and tabs, up to the next blank, trailing tabs dropped: scripts
// indented with tabs run their statements, so every search of a script's lines must see them
// too. Text is not changed and, for the short words statements are, nothing is allocated.
BOOLEAN StatementWordIs(const CHAR16* Text, const CHAR16* Word);
