@echo -off
echo range_step_zero
for %a run (1 5 0)
endfor
echo not reached
