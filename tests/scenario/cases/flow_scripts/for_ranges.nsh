@echo -off
for %a run (1 3)
  echo up %a
endfor
for %a run (3 1)
  echo down %a
endfor
for %a run (1 1)
  echo once %a
endfor
for %a run (0 10 5)
  echo by_five %a
endfor
for %a run (1 5 -2)
  echo never %a
endfor
for %a run (-3 -1)
  echo negative %a
endfor
for %a run (1 2 )
  echo blank_before_parenthesis %a
endfor
for %a run ( 7 8 )
  echo blanks_inside %a
endfor
for %a run (0x10 0x12)
  echo hexadecimal %a
endfor
for %a run (10 1 -4)
  echo step_down %a
endfor
echo after [%a]
# A run loop left by goto and entered again repeats the value it had.
for %n in 1 2
  for %a run (1 5)
    echo count %n %a
    if %a == 2 then
      goto next
    endif
  endfor
  :next
endfor
echo done
