@echo -off
echo for_each
for %a each x
endfor
echo not reached
