@echo -off
echo endfor_with_word
for %a in x
  echo once %a
endfor x
echo not reached
