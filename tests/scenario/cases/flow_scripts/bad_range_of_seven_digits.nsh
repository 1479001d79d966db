@echo -off
echo range_of_seven_digits
for %a run (1 1000000)
endfor
echo not reached
