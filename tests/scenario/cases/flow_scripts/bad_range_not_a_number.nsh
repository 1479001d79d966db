@echo -off
echo range_not_a_number
for %a run (1 1O)
endfor
echo not reached
