@echo -off
echo then_followed
if a == b then x
endif
echo not reached
