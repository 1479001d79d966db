@echo -off
echo if_quote
if a == "b then
endif
echo not reached
