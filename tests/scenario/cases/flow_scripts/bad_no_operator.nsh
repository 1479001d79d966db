@echo -off
echo no_operator
if a is b then
endif
echo not reached
