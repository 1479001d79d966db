@echo -off
echo if_too_few
if x
endif
echo not reached
