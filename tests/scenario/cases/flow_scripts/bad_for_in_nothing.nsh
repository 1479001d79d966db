@echo -off
echo for_in_nothing
for %a in
endfor
echo not reached
