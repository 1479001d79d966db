@echo -off
echo range_quote
for %a run "(1 3)
endfor
echo not reached
