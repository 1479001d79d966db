@echo -off
echo index_without_percent
for a in x
endfor
echo not reached
