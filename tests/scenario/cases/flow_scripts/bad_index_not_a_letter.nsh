@echo -off
echo index_not_a_letter
for %_ in x
endfor
echo not reached
