// Short questions put to the user on the console: yes or no (with cancel, or all and cancel),
// quit or continue, press Enter, press any key, type a line. Every command that asks goes
// through here, so all of them read keys, echo and end the line alike.
//
//   VOID* answer = nullptr;
//   if (!EFI_ERROR(AskUserHii(ASK_YES_NO, STR_DELETE_QUESTION, Handle, &answer)) &&
//       *static_cast<ASK_ANSWER*>(answer) == ANSWER_YES) ...
//   PoolFree(answer);
#pragma once
#include "uefi/base.h"
#include "uefi/protocol/hii.h"

enum ASK_KIND : UINT32 {
  ASK_YES_NO = 0,             // Y or N, either case
  ASK_YES_NO_CANCEL = 1,      // Y, N or C
  ASK_FREE_TEXT = 2,          // any keys up to Enter: the typed text
  ASK_QUIT_CONTINUE = 3,      // one key: Q quits, any other continues
  ASK_YES_NO_ALL_CANCEL = 4,  // Y, N, A or C
  ASK_ENTER = 5,              // keys up to Enter
  ASK_ANY_KEY = 6,            // one key, not echoed
};

enum ASK_ANSWER : UINT32 {
  ANSWER_YES = 0,
  ANSWER_NO = 1,
  ANSWER_CANCEL = 2,
  ANSWER_QUIT = 3,
  ANSWER_CONTINUE = 4,
  ANSWER_ALL = 5,
  ANSWER_PENDING = 6,  // no accepted key yet; never handed out
};

// Prints Prompt (may be NULL; its colour markers act), reads keys from the system table's
// console input until one the kind accepts arrives, echoing each key read (but with
// ASK_ANY_KEY), and ends the line with "\r\n". Keys a kind does not accept are echoed and the
// wait goes on; nothing but an accepted key (or a failing console) ends a question.
//
// With Response, *Response receives the answer as a new pool block the caller frees: one
// ASK_ANSWER for every kind but ASK_FREE_TEXT, which gives the typed text without the Enter
// (UCS-2, no editing: a backspace is a character of the text). It receives NULL whenever there
// is no answer: free text ended by Enter alone, or any failure. Without Response the answer is
// discarded.
//
// EFI_SUCCESS; EFI_OUT_OF_RESOURCES when the answer block cannot be had (nothing is printed or
// read then) or the typed text could not be kept; EFI_UNSUPPORTED for a kind above ASK_ANY_KEY
// or a system table without console input (no key is read); or the error of the console's wait
// or key read, which ends the question. A key read that answers EFI_NOT_READY is no key: the
// wait goes on.
EFI_STATUS AskUser(ASK_KIND Kind, const CHAR16* Prompt, VOID** Response);

// AskUser with string StringId of the package HiiHandle, in the best language, as the prompt; a
// string that cannot be fetched means no prompt.
EFI_STATUS AskUserHii(ASK_KIND Kind, EFI_STRING_ID StringId, EFI_HII_HANDLE HiiHandle,
                      VOID** Response);
