@echo -off
# Each condition prints its name and whether its block or its else block ran.
if exist a.txt then
  echo exist_two_words: true
else
  echo exist_two_words: false
endif
if exist(a.txt) then
  echo exist_parenthesised: true
else
  echo exist_parenthesised: false
endif
if exists a.txt then
  echo exists_two_words: true
else
  echo exists_two_words: false
endif
if exist nothere.txt then
  echo exist_missing_file: true
else
  echo exist_missing_file: false
endif
if not exist nothere.txt then
  echo not_exist_missing_file: true
else
  echo not_exist_missing_file: false
endif
if exist(*.log) then
  echo exist_wildcard: true
else
  echo exist_wildcard: false
endif
if exist(*.none) then
  echo exist_wildcard_no_match: true
else
  echo exist_wildcard_no_match: false
endif
if exist docs then
  echo exist_folder: true
else
  echo exist_folder: false
endif
if available(tool.efi) then
  echo available_along_path: true
else
  echo available_along_path: false
endif
if available(docs) then
  echo available_not_a_folder: true
else
  echo available_not_a_folder: false
endif
if available(nothere.efi) then
  echo available_missing: true
else
  echo available_missing: false
endif
if isint(0x1F) then
  echo isint_hex: true
else
  echo isint_hex: false
endif
if isint(12ab) then
  echo isint_hex_digits: true
else
  echo isint_hex_digits: false
endif
if isint(xyz) then
  echo isint_text: true
else
  echo isint_text: false
endif
if profile(Debug1) then
  echo profile_listed: true
else
  echo profile_listed: false
endif
if profile(Debug) then
  echo profile_part_of_a_name: true
else
  echo profile_part_of_a_name: false
endif
if profile(Driver1) then
  echo profile_not_listed: true
else
  echo profile_not_listed: false
endif
if abc == ABC then
  echo hex_texts_equal_as_numbers: true
else
  echo hex_texts_equal_as_numbers: false
endif
if /i abc == ABC then
  echo slash_i_texts: true
else
  echo slash_i_texts: false
endif
if /s abc == ABC then
  echo slash_s_texts_with_case: true
else
  echo slash_s_texts_with_case: false
endif
if /s /i abc == ABC then
  echo slash_i_slash_s: true
else
  echo slash_i_slash_s: false
endif
if /i Zz gt yy then
  echo slash_i_gt: true
else
  echo slash_i_gt: false
endif
if /i q ne Q then
  echo slash_i_ne: true
else
  echo slash_i_ne: false
endif
if q ne Q then
  echo ne_with_case: true
else
  echo ne_with_case: false
endif
if -1 lt 1 then
  echo signed_lt: true
else
  echo signed_lt: false
endif
if -1 ult 1 then
  echo unsigned_lt: true
else
  echo unsigned_lt: false
endif
if -1 uge 1 then
  echo unsigned_ge: true
else
  echo unsigned_ge: false
endif
if 1 ule -1 then
  echo unsigned_le: true
else
  echo unsigned_le: false
endif
if 5 ge 5 then
  echo ge_equal: true
else
  echo ge_equal: false
endif
if 4 le 5 then
  echo le_less: true
else
  echo le_less: false
endif
if 10 gt 9 then
  echo gt_numbers: true
else
  echo gt_numbers: false
endif
if /s 10 gt 9 then
  echo gt_as_texts: true
else
  echo gt_as_texts: false
endif
if 0x0A eq 10 then
  echo hex_eq_decimal: true
else
  echo hex_eq_decimal: false
endif
if 1 ne 2 then
  echo ne_numbers: true
else
  echo ne_numbers: false
endif
if 5 == efierror(5) then
  echo efierror_not_plain: true
else
  echo efierror_not_plain: false
endif
if "a b" == "a b" then
  echo quoted_words: true
else
  echo quoted_words: false
endif
if a == a or zz then
  echo or_short_cut_skips_bad_term: true
else
  echo or_short_cut_skips_bad_term: false
endif
if a == b and zz then
  echo and_short_cut_skips_bad_term: true
else
  echo and_short_cut_skips_bad_term: false
endif
if a == b or c == c and d == e then
  echo left_to_right_or_then_and: true
else
  echo left_to_right_or_then_and: false
endif
if a == a or b == c and d == e then
  echo true_or_ends_it: true
else
  echo true_or_ends_it: false
endif
if a == a and b == c or d == d then
  echo and_then_or: true
else
  echo and_then_or: false
endif
if a == a and not b == c then
  echo not_in_a_later_term: true
else
  echo not_in_a_later_term: false
endif
# Error codes as a tool's status texts hold them (a loop variable carries the text).
for %e in 0x800000000000000E 0xA000000000000001 0xC000000000000002
  if %e == efierror(14) or %e == pierror(1) or %e == oemerror(0x2) then
    echo error_code %e: true
  endif
endfor
# Lasterror of the command before: the flow commands leave it alone.
give 3
if %lasterror% == 3 then
  echo lasterror_is_3: true
endif
if %lasterror% == 0 then
  echo lasterror_is_0: true
else
  echo lasterror_is_0: false
endif
# A false block skips to its own else, past a nested if with its else.
if a == b then
  if c == c then
    echo nested: wrong
  else
    echo nested: wrong
  endif
else
  echo nested_skipped_to_own_else: true
endif
# A true block reaches its else and moves on to its endif.
if a == a then
  if c == d then
    echo inner: wrong
  else
    echo inner_else: true
  endif
else
  echo outer_else: wrong
endif
# Only the switches: nothing is evaluated, the block runs.
if /i /s
  echo only_switches: block ran
endif
# Statements in any case, and indented with tabs.
IF NOT EXIST nothere.txt THEN
	Echo upper_case_and_tabs: true
	ELSE
  echo upper_case_and_tabs: false
EndIf
echo done
