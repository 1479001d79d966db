@echo -off
echo index_of_two_letters
for %ab in x
endfor
echo not reached
