@echo -off
echo term_after_and
if a == a and zz then
endif
echo not reached
