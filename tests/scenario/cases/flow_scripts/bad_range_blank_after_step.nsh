@echo -off
echo range_blank_after_step
for %a run (1 5 2 )
endfor
echo not reached
