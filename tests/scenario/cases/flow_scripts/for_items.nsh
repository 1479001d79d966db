@echo -off
# Items in order; after the loop the variable is gone.
for %a in x y z
  echo item %a
endfor
echo after [%a]
# A wildcard word stands for the files it matches; one that matches none stays as written.
for %f in *.log *.none
  echo file %f
endfor
# Quoted items keep their blanks; missing arguments of the script are empty items.
for %a in "two words" %1 %2 %3
  echo [%a]
endfor
# A loop over one empty item (a missing argument) runs once, though its own line loses a word
# once the variable is empty.
for %a in %4
  echo empty [%a]
endfor
# Nested loops over two variables.
for %a in 1 2
  for %b in x y
    echo pair %a%b
  endfor
endfor
# An inner loop left by goto starts over when the outer loop comes back to it; its variable
# stays until the script ends.
for %n in 1 2
  for %a in p q r
    echo pass %n %a
    if %a == q then
      goto next
    endif
  endfor
  :next
endfor
echo left [%n] [%a]
# Statements in any case.
FOR %c IN one
  echo upper %c
ENDFOR
echo done
