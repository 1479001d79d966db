@echo -off
echo range_without_parentheses
for %a run 1 5
endfor
echo not reached
