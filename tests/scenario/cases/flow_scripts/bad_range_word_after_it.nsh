@echo -off
echo range_word_after_it
for %a run (1 5) x
endfor
echo not reached
