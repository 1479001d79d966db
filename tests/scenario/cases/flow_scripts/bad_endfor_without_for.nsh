@echo -off
echo endfor_without_for
endfor
echo not reached
