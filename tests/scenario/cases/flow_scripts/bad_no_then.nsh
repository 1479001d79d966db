@echo -off
echo no_then
if a == b
endif
echo not reached
